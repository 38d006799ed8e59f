IN;
SP1;
PU;PA     0,     0;
PD;PA  1000,     0;
PD;PA******,   500;
PD;PA  1000,  1000;
PU;PA******,******;
PD;PA     0,  1000;
PD;PA     0,     0;

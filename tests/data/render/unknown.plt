IN;
SP1;
CI 500;
PU;PA     0,     0;
PD;PA  1000,  1000;
ZZ;
XY1,2,3;
PD;PA     0,  1000;
@@@
AA;
PD;PA     0,     0;
PD;PA99999999,     0;
SP1e30;

// velkor: the interactive design calculator for log-periodic dipole arrays.
#include <iostream>

#include "design/design.h"
#include "plot/plot.h"

int main() {
    std::ios::sync_with_stdio(false);
    try {
        velkor::VELKOR();
    } catch (const velkor::InputError& e) {
        velkor::report_input_error(e);
        velkor::close_report();  // every line written so far stays
        velkor::close_answer_file();
        return 1;
    } catch (const velkor::ProgramStop&) {
        velkor::close_report();
        velkor::close_answer_file();
        return 0;
    }
    return 0;
}

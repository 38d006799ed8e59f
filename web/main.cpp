// velkor-web: velkor's programs served to a browser.
#include "cli/cli.h"
#include "web/web.h"

int main(int argc, char** argv) {
    return velkor::run_program("velkor-web", velkor::web::web_main, argc, argv);
}

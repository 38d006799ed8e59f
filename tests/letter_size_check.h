// letter_size_check.h: whether a plot file sets its letter size before its
// first label.  A reader letters a label before any size line at its own
// default, several times the size the charts are laid out for.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace velkor {

// True when the records of the plot file NAME (CR LF lines) hold a size
// instruction ("SI", at the start of a record) before the first label
// instruction ("LB", at the start of a record or after a ';'), or no label
// at all.
inline bool SizeBeforeFirstLabel(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t p = 0;
    while (p < all.size()) {
        std::size_t e = all.find("\r\n", p);
        if (e == std::string::npos) e = all.size();
        const std::string record = all.substr(p, e - p);
        if (record.compare(0, 2, "SI") == 0) return true;
        if (record.compare(0, 2, "LB") == 0 || record.find(";LB") != std::string::npos)
            return false;
        p = e + 2;
    }
    return true;
}

}  // namespace velkor

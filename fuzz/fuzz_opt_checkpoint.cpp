// velkor-opt's checkpoint reader on fuzzed checkpoint files.
//
// The input is a checkpoint of the search the command line below makes (its
// options lines agree with it; the seeds are checkpoints that search
// wrote).  A refusal of the library's own family is a sound end; a state
// that reads is one that search could have reached (a population of its
// size and shape, counts within the budget), and it writes back to a text
// that reads to the same state.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "opt/opt.h"

using namespace velkor;

namespace {

const opt::Request& request() {
    static const opt::Request cl = opt::parse_request(
        {"--band", "144,148", "--tau", "0.8,0.88", "--sigma", "0.05,0.15", "--swr", "3",
         "--min-fb", "5", "--radius", "0.004", "--budget", "130"});
    return cl;
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const opt::Request& cl = request();
    put("fuzz.ckpt", std::string(reinterpret_cast<const char*>(data), size));
    opt::State s;
    try {
        s = opt::read_checkpoint("fuzz.ckpt", cl);
    } catch (const RunError&) {
        return 0;
    }
    if (!s.x.empty() && s.x.size() != size_t(cl.settings.population))
        velkor_fuzz::fail("a population of another size");
    if (s.x.size() != s.f.size()) velkor_fuzz::fail("variables and objectives of other counts");
    for (size_t i = 0; i < s.x.size(); ++i)
        if (s.x[i].size() != size_t(opt::dimension(cl.prob)) || s.f[i].size() != 2)
            velkor_fuzz::fail("a member of another shape");
    if (s.generation < 0 || s.generation > opt::generations_of(cl.settings) || s.evaluations < 0 ||
        s.evaluations > cl.settings.budget || s.hits < 0 || s.hits > s.evaluations ||
        long(s.archive.size()) > s.evaluations - s.hits)
        velkor_fuzz::fail("a count out of range");
    const std::string text = opt::checkpoint_text(cl, s);
    put("again.ckpt", text);
    try {
        if (opt::checkpoint_text(cl, opt::read_checkpoint("again.ckpt", cl)) != text)
            velkor_fuzz::fail("a state that does not write back as it reads");
    } catch (const RunError&) {
        velkor_fuzz::fail("a state read that its own text does not read back to");
    }
    return 0;
}

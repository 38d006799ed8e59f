// Title entry and its one-line editor.
#include "dialog/dialog.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

constexpr std::size_t TITLE_LEN = 76;  // characters of a title
constexpr std::size_t LINE_LEN = 78;   // characters of an editor command line

constexpr char CTRL_D = '\x04';  // delete character
constexpr char CTRL_S = '\x13';  // insert text
constexpr char CTRL_T = '\x14';  // delete remaining text

// The prompt character, shared by every title for the whole run.
char g_prompt = '/';

std::string fit(const std::string& s, std::size_t n) {
    std::string t = s.substr(0, std::min(s.size(), n));
    t.resize(n, ' ');
    return t;
}

void show_title(const std::string& title) { write_console("   " + title); }

}  // namespace

void reset_title() { g_prompt = '/'; }

void EDITC(const std::string& LINE, std::string& TITLE, int& ICMD, char& PROMPT) {
    ICMD = 0;
    const std::string line = fit(LINE, LINE_LEN);
    const std::string old = fit(TITLE, TITLE_LEN);
    // The typed text ends at the last non-blank of the first 76 columns.
    std::size_t end = 0;  // 1-based column, 0 for a blank line
    for (std::size_t k = TITLE_LEN; k > 0; --k)
        if (line[k - 1] != ' ') {
            end = k;
            break;
        }
    // Columns 2 to the end of the line.
    const std::string rest = end >= 2 ? line.substr(1, end - 1) : std::string();

    switch (line[0]) {
    case 'P':
    case 'p': {
        std::string out(TITLE_LEN, ' ');
        std::size_t J = 1, NDEL = 0;  // output column (1-based), deleted characters
        auto old_at = [&old](std::size_t col) { return col >= 1 && col <= TITLE_LEN ? old[col - 1] : ' '; };
        auto put = [&out, &J](char c) {
            if (J <= TITLE_LEN) out[J - 1] = c;
            ++J;
        };
        std::size_t resume = 0;
        bool cut_rest = false;
        std::size_t k = 0;
        for (; k < rest.size(); ++k) {
            char c = rest[k];
            if (c == PROMPT) {
                put(old_at(J + NDEL));
            } else if (c == CTRL_D) {
                ++NDEL;
            } else if (c == CTRL_S) {
                resume = k + 1;  // the old title goes on under the CTRL S
                for (std::size_t m = k + 1; m < rest.size(); ++m) put(rest[m]);
                break;
            } else if (c == CTRL_T) {
                cut_rest = true;
                break;
            } else {
                put(c);
            }
        }
        if (!cut_rest) {
            if (resume == 0) resume = J + NDEL;
            for (std::size_t col = resume; col <= TITLE_LEN && J <= TITLE_LEN; ++col) put(old_at(col));
        }
        TITLE = out;
        show_title(TITLE);
        break;
    }
    case 'R':
    case 'r':
        TITLE = fit(rest, TITLE_LEN);
        break;
    case 'X':
    case 'x':
        PROMPT = line[1];
        TITLE = old;
        break;
    case 'E':
    case 'e':
        ICMD = 5;
        TITLE = old;
        break;
    case '?':
        write_console(" Editer Commands");
        write_console("   ?  . . . . List Commands");
        write_console("   R  . . . . Replace Pending Line with Text");
        write_console("   P  . . . . Edit Pending Line");
        write_console("     Prompt . Retain Text");
        write_console("     CTRL S . Insert Text");
        write_console("     CTRL T . Delete Remaining Text");
        write_console("     CTRL D . Delete Character");
        write_console("   X  . . . . Change Prompt Character");
        write_console("   E  . . . . End Edit");
        TITLE = old;
        break;
    default:
        ICMD = -1;
        TITLE = old;
        break;
    }
}

void TITLL(std::string& TITLE, int& NCHAR, const int& KUNIT, int& IEDIT) {
    TITLE = fit(TITLE, TITLE_LEN);
    if (KUNIT == UNIT_CONSOLE && IEDIT == 1) {
        show_title(TITLE);
        int ICMD = 0;
        do {
            prompt(std::string(" ") + g_prompt);
            std::string LINE = fit(read_line(UNIT_CONSOLE), LINE_LEN);
            EDITC(LINE, TITLE, ICMD, g_prompt);
        } while (ICMD != 5);
    } else if (KUNIT == UNIT_CONSOLE && IEDIT != 0) {
        // Kept as it is, without asking.
    } else {
        TITLE = fit(read_line(KUNIT), TITLE_LEN);
        if (KUNIT == UNIT_ANSWERS) write_console(TITLE);
    }
    std::size_t last = TITLE.find_last_not_of(' ');
    NCHAR = last == std::string::npos ? 0 : static_cast<int>(last + 1);
    IEDIT = 1;
}

}  // namespace velkor

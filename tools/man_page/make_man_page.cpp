// Writes the manual page zantrix.1 at build time: the synopsis, description and options from
// `zantrix --help`, the keys and the settings from the tables of the README, so that the page says
// what the program and its README say.
//
//   make_man_page ZANTRIX README VERSION OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Text for a roff line: backslashes and dashes escaped, a leading dot or quote kept from being a request.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// Markdown cell text: code marks dropped (a backtick quoted as `` ` `` kept), escaped bars restored.
std::string Plain(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 7, "`` ` ``") == 0) {
            out += '`';
            i += 6;
            continue;
        }
        if (text[i] == '`') continue;
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') continue;
        out += text[i];
    }
    return Trim(out);
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            cells.push_back(Plain(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The tables of one README section ("## Name"), each with the paragraph in front of it.
std::string ReadmeTables(const std::vector<std::string>& readme, const std::string& section) {
    std::string out;
    size_t i = 0;
    while (i < readme.size() && readme[i] != "## " + section)
        ++i;
    std::string paragraph; // the last one before the line at hand
    bool blank = false;
    for (++i; i < readme.size() && !readme[i].starts_with("## "); ++i) {
        const std::string& line = readme[i];
        if (line.empty()) {
            blank = true;
            continue;
        }
        if (!line.starts_with("|")) {
            if (blank) paragraph.clear();
            blank = false;
            paragraph += (paragraph.empty() ? "" : " ") + line;
            continue;
        }
        out += ".PP\n" + Roff(Plain(paragraph)) + "\n";
        paragraph.clear();
        blank = false;
        i += 2; // the header row and the rule under it
        for (; i < readme.size() && readme[i].starts_with("|"); ++i) {
            std::vector<std::string> cells = Cells(readme[i]);
            if (cells.empty()) continue;
            std::string text;
            for (size_t c = 1; c < cells.size(); ++c)
                text += (c > 1 ? "; " : "") + cells[c];
            out += ".TP\n.B " + Roff(cells[0]) + "\n" + Roff(text) + "\n";
        }
        --i;
    }
    return out;
}

std::string HelpPage(const std::vector<std::string>& help) {
    std::string out = ".SH SYNOPSIS\n";
    size_t i = 0;
    for (; i < help.size() && (help[i].starts_with("usage: ") || help[i].starts_with("       ")); ++i) {
        std::string usage = Trim(help[i].starts_with("usage: ") ? help[i].substr(7) : help[i]);
        out += ".B zantrix\n" + Roff(usage.substr(usage.find(' ') + 1)) + "\n.br\n";
    }
    out += ".SH DESCRIPTION\n";
    for (; i < help.size() && help[i] != "Options:"; ++i)
        out += Roff(help[i]) + "\n";
    out += ".SH OPTIONS\n";
    // "  --name VALUE    what it does": the option and its value, then the text after two blanks.
    for (++i; i < help.size() && help[i].starts_with("  "); ++i) {
        std::string row = help[i].substr(2);
        size_t gap = row.find("  ");
        std::string option = Trim(row.substr(0, gap)),
                    text = gap == std::string::npos ? "" : Trim(row.substr(gap));
        size_t blank = option.find(' ');
        out += ".TP\n.BI \"" + Roff(option.substr(0, blank)) +
               (blank == std::string::npos ? "\"" : " \" \"" + Roff(option.substr(blank + 1)) + "\"") + "\n" +
               Roff(text) + "\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: make_man_page ZANTRIX README VERSION OUTPUT\n", stderr);
        return 2;
    }
    std::string help;
    if (FILE* pipe = popen(("'" + std::string(argv[1]) + "' --help").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            help.append(buffer, n);
        if (pclose(pipe) != 0) help.clear();
    }
    std::ifstream readmeFile(argv[2]);
    const std::string readme(std::istreambuf_iterator<char>(readmeFile), {});
    if (help.empty() || readme.empty()) {
        std::fputs("make_man_page: no --help text or no README\n", stderr);
        return 1;
    }
    const std::vector<std::string> readmeLines = Lines(readme);
    std::string page = ".TH ZANTRIX 1 \"\" \"zantrix " + std::string(argv[3]) + "\" \"User Commands\"\n" +
                       ".SH NAME\nzantrix \\- a Commodore 64 emulator whose main loop is a script\n" +
                       HelpPage(Lines(help)) + ".SH KEYS\n" + ReadmeTables(readmeLines, "The window") +
                       ".SH SETTINGS\n" + ReadmeTables(readmeLines, "Settings") +
                       ".SH FILES\n"
                       ".TP\n.I $XDG_CONFIG_HOME/zantrix/settings.conf\n"
                       "the settings (~/.config/zantrix/settings.conf without XDG_CONFIG_HOME)\n"
                       ".TP\n.I ~/.local/share/zantrix/roms\n"
                       "the last folder searched for the ROM images basic\\-901226\\-01.bin, "
                       "characters\\-901225\\-01.bin and kernal\\-901227\\-03.bin, after \\-\\-roms DIR, "
                       "$ZANTRIX_ROMS and roms/ beside the program\n"
                       ".SH ENVIRONMENT\n"
                       ".TP\n.B ZANTRIX_ROMS\na folder with the ROM images\n"
                       ".TP\n.B XDG_CONFIG_HOME\nwhere the settings folder zantrix/ is\n";
    std::ofstream out(argv[4], std::ios::binary);
    out << page;
    return out ? 0 : 1;
}

#pragma once
// What both bench references do to a source line before any database work.

#include <string_view>
#include <vector>

// The line without its line end, cut at every ";".
inline void splitBenchLine(std::string_view line, std::vector<std::string_view> &cells)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    cells.clear();
    for (size_t start = 0;;) {
        const size_t end = line.find(';', start);
        cells.push_back(line.substr(start, end == line.npos ? line.npos : end - start));
        if (end == line.npos)
            break;
        start = end + 1;
    }
}

// The yes words the bench generator writes, and a few more.
inline bool isYes(std::string_view cell)
{
    return cell == "Ja" || cell == "ja" || cell == "J" || cell == "1" || cell == "Yes" || cell == "TRUE";
}

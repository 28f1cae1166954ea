#include "importer/collada/ColladaReadingMends.h"

#include "importer/collada/ColladaMarkupScanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A text of the document that needs a mend: where it lies.
struct Span
{
    size_t offset;
    size_t length;
};

bool IsWeightList(const std::vector<std::string>& open)
{
    return open.size() >= 2 && (open.back() == "vcount" || open.back() == "v") &&
           open[open.size() - 2] == "vertex_weights";
}

// The first texts of weight lists that begin with a blank.
std::vector<Span> BlankLedLists(const char* data, size_t size)
{
    std::vector<Span> lists;
    std::vector<std::string> open;
    bool read = false; // the open list's text has been met; pugixml drops texts of blanks alone
    ColladaMarkupScanner scanner(data, size);
    for (auto token = scanner.Next(); token != ColladaMarkupScanner::End; token = scanner.Next())
    {
        if (token == ColladaMarkupScanner::StartElement)
        {
            open.emplace_back(scanner.Name());
            read = false;
        }
        else if (token == ColladaMarkupScanner::EndElement && !open.empty())
            open.pop_back();
        else if (token == ColladaMarkupScanner::Text && IsWeightList(open) && !read)
        {
            const char* text = scanner.TextData();
            const size_t length = scanner.TextLength();
            if (std::all_of(text, text + length, ColladaMarkupScanner::IsBlank))
                continue;
            read = true;
            if (ColladaMarkupScanner::IsBlank(text[0]) && text >= data && text + length <= data + size)
                lists.push_back({static_cast<size_t>(text - data), length});
        }
    }
    return lists;
}
} // namespace

bool ColladaReadingMends::Mend(const char* data, size_t size, std::string& out)
{
    // Most files have no skin at all.
    if (!data || !memmem(data, size, "vertex_weights", 14))
        return false;
    const std::vector<Span> lists = BlankLedLists(data, size);
    if (lists.empty())
        return false;
    out.assign(data, size);
    for (const Span& list : lists)
    {
        char* text = &out[list.offset];
        char* end = text + list.length;
        char* first = std::find_if_not(text, end, ColladaMarkupScanner::IsBlank);
        char* afterFirst = std::find_if(first, end, ColladaMarkupScanner::IsBlank);
        // "\n 2 1" becomes "2\n  1".
        std::rotate(text, first, afterFirst);
    }
    return true;
}

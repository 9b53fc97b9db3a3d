/*
 * Builds the credits as a list of lines from a table of numbered texts, so the blank lines between
 * them need no entries of their own.
 */
#include "ui/Credits.h"

#include <array>
#include <utility>

// The count in the array's type has to match the entries: a larger one would add pairs with number
// 0, and the loop would then write to index -1.
QStringList creditLines() {
    // Line numbers count from 1; the lines not listed stay empty.
    static constexpr std::array<std::pair<int, const char*>, 22> kText{{
        {1, "&s20;Tarvoner"},
        {3, " Version "},
        {5, "1.6"},
        {7, "Tarvoner is written and kept by the Tarvoner makers."},
        {9, "Copyright (c) the Tarvoner makers."},
        {11, "Free to use, change and pass on: the MIT licence."},
        {13, "Notes and ideas are welcome on the Tarvoner web site."},
        {16, "Its main use is for Copying Text for storing for later viewing."},
        {18, "Text Pasted in a Memo is Auto saved .  Right Click for  Edit Menu."},
        {20, "Click  the Date/Time Caption on Status bar to include in a"},
        {22, "Memo at the Cursor insertion point."},
        {24, "Memo's can be printed out using Window's Notepad."},
        {26, "Use Find from the Search Menu to locate text items."},
        {28, "Select an already stored item from the Search Terms list before"},
        {30, "clicking on a Memo Tab then choose Find from the Search menu."},
        {32, "With Eight Memo Tabs,  different interests can be kept seperate."},
        {34, "The Eight Tabs can be given meaningful names by the User."},
        {36, "Check a  Button from  A to H and then type a new Tab Name in the Box."},
        {38, "Doubleclick the Title bar to fold Tarvoner out of the way as you browse."},
        {40, "Doubleclick again to restore to normal size."},
        {45, "Enjoy and Use at your own risk."},
        {47, "With best wishes from the Tarvoner team."},
    }};
    // The size must reach the highest number in the table, as the loop writes by index and does
    // not grow the list. A later last line needs a larger size here too.
    QStringList lines(47);
    for (const auto& [number, text] : kText)
        lines[number - 1] = QString::fromLatin1(text);
    return lines;
}

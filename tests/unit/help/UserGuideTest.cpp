// The guide's index: headings and their link names, pictures, quoted program texts, search.

#include <gtest/gtest.h>

#include "UserGuide.h"

using namespace orvel;

namespace {

const char* const kGuide = R"(Intro line before any heading.

# Orvel user guide

## Getting started ##

Plug in the **cable**. ![The main window](shell-main-window.png)

```
## not a heading
![not a picture](nothing.png)
> not a quote
```

### The `orvel` group

#hashtag is text.

## Troubleshooting

> Cannot load resource dll: *file*

> The control unit was not programmed.\
> Check the cable and try
> again.
>
> Second paragraph \*starred\*  
> next line

## Getting started

Twice the same title; see [the start](#getting-started).
)";

std::vector<std::string> Titles(const CUserGuide& guide) {
    std::vector<std::string> titles;
    for (const GuideSection& section : guide.Sections())
        titles.push_back(section.title);
    return titles;
}

}  // namespace

TEST(UserGuide, HeadingsOutsideCodeBlocksAreTheSections) {
    const CUserGuide guide = CUserGuide::Parse(kGuide);
    EXPECT_EQ(Titles(guide), (std::vector<std::string>{"Orvel user guide", "Getting started",
                                                       "The orvel group", "Troubleshooting",
                                                       "Getting started"}));
    const auto& s = guide.Sections();
    EXPECT_EQ(s[0].level, 1);
    EXPECT_EQ(s[1].level, 2);
    EXPECT_EQ(s[2].level, 3);
    EXPECT_EQ(s[0].anchor, "orvel-user-guide");
    EXPECT_EQ(s[2].anchor, "the-orvel-group");
    EXPECT_EQ(s[4].anchor, "getting-started-1");  // a repeated title gets a number
    EXPECT_EQ(guide.FindAnchor("#getting-started"), 1);
    EXPECT_EQ(guide.FindAnchor("getting-started-1"), 4);
    EXPECT_EQ(guide.FindAnchor("missing"), -1);
    EXPECT_EQ(guide.FindTitle("Troubleshooting"), 3);
    // Each section ends where the next heading starts.
    EXPECT_EQ(s[1].line, 4u);
    EXPECT_EQ(s[1].endLine, s[2].line);
    EXPECT_NE(s[1].text.find("Plug in the cable."), std::string::npos);
    EXPECT_NE(s[2].text.find("#hashtag is text."), std::string::npos);
}

TEST(UserGuide, SubsectionsLieWithinTheirParentUntilTheNextHeadingOfItsLevel) {
    const CUserGuide guide = CUserGuide::Parse(kGuide);
    EXPECT_TRUE(guide.IsWithin(2, 1));
    EXPECT_TRUE(guide.IsWithin(1, 1));
    EXPECT_FALSE(guide.IsWithin(3, 1));
    EXPECT_TRUE(guide.IsWithin(4, 0));
    EXPECT_FALSE(guide.IsWithin(0, 1));
    EXPECT_FALSE(guide.IsWithin(9, 0));
}

TEST(UserGuide, PicturesOutsideCodeBlocks) {
    const CUserGuide guide = CUserGuide::Parse(kGuide);
    ASSERT_EQ(guide.Pictures().size(), 1u);
    EXPECT_EQ(guide.Pictures()[0].file, "shell-main-window.png");
    EXPECT_EQ(guide.Pictures()[0].text, "The main window");
    EXPECT_EQ(guide.Pictures()[0].line, 6u);
}

TEST(UserGuide, QuotesKeepLineBreaksVariablePartsAndEscapedCharacters) {
    const CUserGuide guide = CUserGuide::Parse(kGuide);
    const auto& quotes = guide.Quotes();
    ASSERT_EQ(quotes.size(), 3u);

    ASSERT_EQ(quotes[0].pieces.size(), 2u);
    EXPECT_FALSE(quotes[0].pieces[0].variable);
    EXPECT_EQ(quotes[0].pieces[0].text, "Cannot load resource dll: ");
    EXPECT_TRUE(quotes[0].pieces[1].variable);
    EXPECT_EQ(quotes[0].pieces[1].text, "file");
    EXPECT_EQ(quotes[0].Shown(), "Cannot load resource dll: *file*");
    EXPECT_EQ(quotes[0].section, 3);

    // A backslash at the end breaks the line; a plain line end is a space.
    ASSERT_EQ(quotes[1].pieces.size(), 1u);
    EXPECT_EQ(quotes[1].pieces[0].text,
              "The control unit was not programmed.\nCheck the cable and try again.");
    EXPECT_EQ(quotes[1].line, 22u);

    // An empty quote line starts another quote; escaped asterisks are text; two spaces break.
    ASSERT_EQ(quotes[2].pieces.size(), 1u);
    EXPECT_EQ(quotes[2].pieces[0].text, "Second paragraph *starred*\nnext line");
}

TEST(UserGuide, SearchFindsSectionsHoldingEveryWordTitlesFirst) {
    const CUserGuide guide = CUserGuide::Parse(kGuide);
    struct Case {
        const char* query;
        std::vector<int> found;
    };
    const Case cases[] = {
        {"cable", {1, 3}},         // in the text of both (a quote is text too)
        {"CABLE plug", {1}},       // every word, in any case
        {"getting", {1, 4}},       // in titles
        {"the", {2, 1, 3, 4}},     // a title that holds it comes before texts that do
        {"not a quote", {1}},      // code blocks are text as well
        {"", {}},
        {"   ", {}},
        {"nowhere", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guide.Search(c.query), c.found) << c.query;
}

TEST(UserGuide, AnchorsAndPlainText) {
    struct Case {
        const char* title;
        const char* anchor;
    };
    const Case cases[] = {
        {"Getting started", "getting-started"},
        {"Monitor mode (F10)", "monitor-mode-f10"},
        {"Inputs & outputs", "inputs--outputs"},
        {"The `orvelctl` command", "the-orvelctl-command"},
        {"[Linked](#x) title", "linked-title"},
        {"data_folder, COM1 to COM4", "data_folder-com1-to-com4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchorOf(c.title), c.anchor) << c.title;
    EXPECT_EQ(PlainText("See ![pic](a.png) and [the link](#x), `code`, **bold** \\* star"),
              "See pic and the link, code, bold * star");
}

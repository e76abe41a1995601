/*
 * Reads the guide's Markdown twice, once into CUserGuide for sections and search and once in the
 * text browser for display, and ties the two together by section index. The constructor wires the
 * widgets before Load fills the document, the heading positions and the contents items.
 * m_headingAt and m_items both run parallel to Guide().Sections(), so an index from the contents
 * list, a search or a link can go to ShowSection. Resizing and showing refit the pictures and then
 * scroll back to m_topAt, the document position that ScrollTo and the reader's own scrolling keep
 * up to date.
 */
#include "HelpWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextList>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace orvel {

namespace {

// A resource path needs the qrc scheme to work as a URL: ":/guide/user-guide.md" becomes
// "qrc:/guide/user-guide.md". Other paths are taken as local files.
QUrl UrlOf(const QString& file) {
    return file.startsWith(":/") ? QUrl("qrc" + file) : QUrl::fromLocalFile(file);
}

}  // namespace

CHelpWindow::CHelpWindow(const QString& guideFile, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(kTitle);
    setObjectName("helpWindow");

    m_pSearch = new QLineEdit(this);
    m_pSearch->setObjectName("helpSearch");
    m_pSearch->setPlaceholderText("Search");
    m_pSearch->setClearButtonEnabled(true);
    m_pSearch->setToolTip("Words to find; Enter goes to the next section that holds them");
    m_pSearchResult = new QLabel(this);
    m_pSearchResult->setObjectName("helpSearchResult");
    m_pContents = new QTreeWidget(this);
    m_pContents->setObjectName("helpContents");
    m_pContents->setHeaderLabel("Contents");
    m_pContents->header()->setStretchLastSection(true);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setObjectName("helpText");
    // With this off the browser reports a click through anchorClicked and does not navigate
    // itself, so OnLinkClicked decides where a link goes.
    m_pBrowser->setOpenLinks(false);
    m_pBrowser->setUndoRedoEnabled(false);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_pSearch);
    sideLayout->addWidget(m_pSearchResult);
    sideLayout->addWidget(m_pContents, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(m_pBrowser);
    // Extra width goes to the text, not to the contents list.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 710});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    connect(m_pSearch, &QLineEdit::textChanged, this, &CHelpWindow::OnSearchChanged);
    connect(m_pSearch, &QLineEdit::returnPressed, this, &CHelpWindow::OnSearchNext);
    connect(m_pContents, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) {
                if (item != nullptr)
                    ShowSection(item->data(0, Qt::UserRole).toInt());
            });
    connect(m_pBrowser, &QTextBrowser::anchorClicked, this, &CHelpWindow::OnLinkClicked);
    // The reader's own scrolling (wheel, keys, the scroll bar) moves what stays at the top; a
    // new layout moves the scroll bar too, and must not.
    QScrollBar* scrollBar = m_pBrowser->verticalScrollBar();
    // For a user's scroll actionTriggered comes before valueChanged, so the flag tells the handler
    // below who caused the change. The handler clears it after one use.
    connect(scrollBar, &QAbstractSlider::actionTriggered, this, [this] { m_bReaderScrolls = true; });
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] {
        if (m_bReaderScrolls && !m_bScrolling)
            m_topAt = m_pBrowser->cursorForPosition(QPoint(0, 0)).position();
        m_bReaderScrolls = false;
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_pSearch->setFocus();
        m_pSearch->selectAll();
    });
    auto* next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, &CHelpWindow::OnSearchNext);

    // Beside an 800 x 600 program window on the usual laptop screens.
    QSize size(960, 680);
    // With 1366 x 728 available the limit is 1229 x 655, so the window opens at 960 x 655.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);

    Load(guideFile);
}

void CHelpWindow::Load(const QString& guideFile) {
    QFile file(guideFile);
    // Returning here leaves m_headingAt and m_items empty and m_bLoaded false, so ShowSection
    // ignores every index and FitPictures does nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        m_pBrowser->setPlainText(
            QString("The user guide could not be read: %1\n%2").arg(guideFile, file.errorString()));
        return;
    }
    const QByteArray markdown = file.readAll();
    m_guide = CUserGuide::Parse(std::string_view(markdown.constData(),
                                                 static_cast<size_t>(markdown.size())));
    m_strFolder = QFileInfo(guideFile).path();
    // The browser reads the same file, so that pictures resolve beside it.
    m_pBrowser->setSource(UrlOf(guideFile), QTextDocument::MarkdownResource);

    // The headings of the rendered text, in order, are the guide's sections.
    const QTextDocument* document = m_pBrowser->document();
    // The positions are stored once and stay right because the later steps here change only
    // formats and selections, not the text.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            m_headingAt.push_back(block.position());
    }
    if (m_headingAt.size() != m_guide.Sections().size()) {
        // Should the two ever read headings differently, each section is found by its title.
        m_headingAt.clear();
        int from = 0;
        // Each search goes on from the end of the last match, so two sections with the same title
        // get different positions. A title that is not found takes the position reached so far,
        // which keeps one entry per section.
        for (const GuideSection& section : m_guide.Sections()) {
            const QTextCursor at =
                document->find(QString::fromStdString(section.title), from);
            m_headingAt.push_back(at.isNull() ? from : at.selectionStart());
            from = at.isNull() ? from : at.selectionEnd();
        }
    }
    m_bLoaded = true;
    BuildContents();
}

// Turns the flat section list into a tree with a stack of open ancestors. Each section gets one
// item, in order, so m_items[i] belongs to section i; the index is also stored in the item for the
// selection handler.
void CHelpWindow::BuildContents() {
    m_pContents->clear();
    m_items.clear();
    std::vector<QTreeWidgetItem*> parents;  // the open item of each level above
    std::vector<int> levels;
    for (size_t i = 0; i < m_guide.Sections().size(); ++i) {
        const GuideSection& section = m_guide.Sections()[i];
        // Sections of the same or a deeper level are closed first, so the last one left is the
        // parent. With levels 1, 2, 3, 2 the fourth section pops 3 and 2 and becomes the second
        // child of the first.
        while (!levels.empty() && levels.back() >= section.level) {
            levels.pop_back();
            parents.pop_back();
        }
        auto* item = parents.empty() ? new QTreeWidgetItem(m_pContents)
                                     : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromStdString(section.title));
        item->setToolTip(0, item->text(0));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        m_items.push_back(item);
        parents.push_back(item);
        levels.push_back(section.level);
    }
    // The guide's title and its chapters open; deeper sections unfold on demand.
    for (QTreeWidgetItem* item : m_items) {
        // Only items without a parent are unfolded; their children are visible but folded.
        if (item->parent() == nullptr || item->parent()->parent() == nullptr)
            item->setExpanded(item->parent() == nullptr);
    }
}

void CHelpWindow::ShowSection(int index) {
    if (index < 0 || index >= static_cast<int>(m_headingAt.size()))
        return;
    m_current = index;
    const int position = m_headingAt[static_cast<size_t>(index)];
    // Setting the cursor can itself scroll the view, just far enough to show it, so ScrollTo comes
    // afterwards and puts the heading at the top.
    m_pBrowser->setTextCursor(QTextCursor(m_pBrowser->document()->findBlock(position)));
    ScrollTo(position);
    // Without the blocker, selecting the item would emit currentItemChanged and enter ShowSection
    // again.
    QSignalBlocker quiet(m_pContents);
    QTreeWidgetItem* item = m_items[static_cast<size_t>(index)];
    m_pContents->setCurrentItem(item);
    m_pContents->scrollToItem(item);
}

bool CHelpWindow::ShowAnchor(const QString& anchor) {
    const int index = m_guide.FindAnchor(anchor.toStdString());
    ShowSection(index >= 0 ? index : 0);
    return index >= 0;
}

void CHelpWindow::OnSearchChanged(const QString& text) {
    m_found = m_guide.Search(text.toStdString());
    MarkWords(text);
    const bool searching = !text.trimmed().isEmpty();
    // The tree is filtered by hiding, not rebuilt, so m_items stays valid during a search.
    for (QTreeWidgetItem* item : m_items)
        item->setHidden(searching);
    for (int index : m_found) {
        // A hidden parent hides its children too, so each hit also reveals and unfolds its chain
        // of parents. Parents unfolded here stay so after the search is cleared.
        for (QTreeWidgetItem* item = m_items[static_cast<size_t>(index)]; item != nullptr;
             item = item->parent()) {
            item->setHidden(false);
            if (item != m_items[static_cast<size_t>(index)])
                item->setExpanded(true);
        }
    }
    if (!searching)
        m_pSearchResult->clear();
    else if (m_found.empty())
        m_pSearchResult->setText(kNotFound);
    else
        m_pSearchResult->setText(m_found.size() == 1 ? QString("1 section")
                                                     : QString("%1 sections").arg(m_found.size()));
}

void CHelpWindow::OnSearchNext() {
    if (m_found.empty())
        return;
    // The first section found after the one shown, from the top again after the last.
    int next = m_found.front();
    // Sorted in a copy, so that m_found keeps the order Search gave. With hits 2, 5 and 9, Enter
    // goes from 5 to 9; from 9 there is no later index, and the test after the loop wraps to 2.
    std::vector<int> inOrder = m_found;
    std::sort(inOrder.begin(), inOrder.end());
    for (int index : inOrder) {
        if (index > m_current) {
            next = index;
            break;
        }
    }
    if (next <= m_current)
        next = inOrder.front();
    ShowSection(next);
    // The first word found in that section is selected.
    const QStringList words = m_pSearch->text().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    // The search starts at the heading, so a word in the title counts. ShowSection has to run
    // first, because it moves the text cursor and would drop this selection.
    const QTextCursor at =
        m_pBrowser->document()->find(words.front(), m_headingAt[static_cast<size_t>(next)]);
    if (!at.isNull())
        m_pBrowser->setTextCursor(at);
}

// The marks are extra selections, an overlay that leaves the document and the reader's cursor
// alone. Empty text gives an empty list, which removes the earlier marks.
void CHelpWindow::MarkWords(const QString& text) {
    QList<QTextEdit::ExtraSelection> marks;
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    QTextDocument* document = m_pBrowser->document();
    for (const QString& word : words) {
        // The limit of 2000 is shared by all the words: once it is reached, later words get no
        // marks.
        for (QTextCursor at = document->find(word); !at.isNull() && marks.size() < 2000;
             at = document->find(word, at)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = at;
            mark.format.setBackground(QColor(255, 230, 110));
            marks.append(mark);
        }
    }
    m_pBrowser->setExtraSelections(marks);
}

void CHelpWindow::OnLinkClicked(const QUrl& url) {
    const QString scheme = url.scheme();
    // The guide's own address has the scheme qrc or file, so its section links fall past this
    // test. A link with none of these schemes and no fragment does nothing.
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        QDesktopServices::openUrl(url);
        return;
    }
    // Links between sections: "#anchor" (resolved against the guide's own address).
    if (url.hasFragment())
        ShowAnchor(url.fragment());
}

// Goes to the start of the block that holds the position, not to the line within it, and records
// that start in m_topAt. setValue runs the valueChanged handler before it returns; m_bScrolling
// keeps that handler from replacing m_topAt with whatever ends up at the top, which differs when
// the block is too near the end of the text to get there.
void CHelpWindow::ScrollTo(int position) {
    QTextDocument* document = m_pBrowser->document();
    const QTextBlock block = document->findBlock(position);
    m_topAt = block.position();
    m_bScrolling = true;
    m_pBrowser->verticalScrollBar()->setValue(
        qRound(document->documentLayout()->blockBoundingRect(block).top()));
    m_bScrolling = false;
}

void CHelpWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Once the layout has given the text its new width.
    QTimer::singleShot(0, this, &CHelpWindow::AfterLayoutChange);
}

// A section may have been chosen before the window was visible, so the fit and the scroll are done
// again for the size it is shown at.
void CHelpWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AfterLayoutChange();
}

// The pictures come first: their new heights move the text below them, so the scroll value has to
// be worked out afterwards.
void CHelpWindow::AfterLayoutChange() {
    FitPictures();
    ScrollTo(m_topAt);
}

// Asks the image reader for the size without decoding the picture, and keeps the answer by name
// because every new width needs it again. A failed read gives an invalid size, which is kept too,
// so the file is not tried twice.
QSize CHelpWindow::PictureSize(const QString& name) {
    auto known = m_pictureSizes.constFind(name);
    if (known != m_pictureSizes.constEnd())
        return *known;
    const QSize size = QImageReader(m_strFolder + "/" + name).size();
    m_pictureSizes.insert(name, size);
    return size;
}

void CHelpWindow::FitPictures() {
    // Pictures wider than the text are shown at the text's width, the others at their size.
    QTextDocument* document = m_pBrowser->document();
    // A viewport of 700 with a document margin of 4 leaves 700 - 8 - 8 = 684.
    const int width =
        m_pBrowser->viewport()->width() - 2 * qRound(document->documentMargin()) - 8;
    // An unchanged width ends here, so repeated calls from resizing and showing do not lay the
    // text out again.
    if (!m_bLoaded || width <= 0 || width == m_fittedWidth)
        return;
    m_fittedWidth = width;

    struct Picture {
        int position;
        int length;
        int room;  // the width it may take: the text's, less the indentation of its block
        QTextImageFormat format;
    };
    // Pictures are collected first and changed afterwards, since changing formats during the walk
    // would disturb the fragment iterators. The positions hold, as a format change moves no text.
    std::vector<Picture> pictures;
    const int indentWidth = qRound(document->indentWidth());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        int indent = qRound(format.leftMargin() + format.textIndent()) + format.indent() * indentWidth;
        // The list carries its own indentation besides the block's. With an indent width of 40, a
        // first-level list alone cuts a room of 684 to 644.
        if (const QTextList* list = block.textList())
            indent += list->format().indent() * indentWidth;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.push_back({fragment.position(), fragment.length(), width - indent,
                                    fragment.charFormat().toImageFormat()});
        }
    }
    // One change for all of them: the layout then lays the whole text out again once.
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (Picture& picture : pictures) {
        const QSize natural = PictureSize(picture.format.name());
        if (natural.isEmpty())
            continue;
        // A 1368 x 600 picture with 684 of room is shown at 684 x 300. Deep indentation cannot
        // push the room below 100.
        const int room = std::max(picture.room, 100);
        const QSize shown = natural.width() > room
                                ? QSize(room, natural.height() * room / natural.width())
                                : natural;
        // The width alone decides, as the height follows from it. A picture with no width set
        // reads as 0, so it gets its size on the first pass.
        if (qRound(picture.format.width()) == shown.width())
            continue;
        picture.format.setWidth(shown.width());
        picture.format.setHeight(shown.height());
        edit.setPosition(picture.position);
        edit.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        edit.setCharFormat(picture.format);
    }
    edit.endEditBlock();
}

}  // namespace orvel

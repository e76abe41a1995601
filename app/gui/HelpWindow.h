#pragma once
// CHelpWindow: the user guide inside the program. It renders the guide's Markdown with its
// pictures, lists the sections on the left ("Contents"), and finds sections by words ("Search":
// the list keeps the sections that hold every word, the words are marked in the text, Enter or
// F3 goes to the next section found). Links between sections follow; web links open in the
// browser of the desktop.
//
// One window for the whole run: the main frame creates it at the first "Help Topics" and
// shows it again (at the section of the screen that is open) afterwards. It is a window of its
// own, so the guide can stay open beside the program.

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

#include "UserGuide.h"

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace orvel {

class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Orvel Help";
    // Where the help library (OrvelHelp.rcc) puts the guide and its pictures.
    static constexpr const char* kGuideResource = ":/guide/user-guide.md";
    static constexpr const char* kNotFound = "Not found";

    // guideFile: the guide's Markdown; its pictures are looked up beside it.
    explicit CHelpWindow(const QString& guideFile = kGuideResource, QWidget* parent = nullptr);

    // False when the guide could not be read (the window then says why).
    bool IsLoaded() const { return m_bLoaded; }
    const CUserGuide& Guide() const { return m_guide; }

    // Scrolls the section (an index of Guide().Sections()) to the top and selects it in the
    // contents list.
    void ShowSection(int index);
    // The section with this link name; the guide's start when there is none (false then).
    bool ShowAnchor(const QString& anchor);
    // The section shown last by ShowSection, -1 before any.
    int CurrentSection() const { return m_current; }
    // The sections that the search found, in the order Enter visits them.
    const std::vector<int>& Found() const { return m_found; }

    QTreeWidget* Contents() const { return m_pContents; }
    QTextBrowser* Browser() const { return m_pBrowser; }
    QLineEdit* SearchField() const { return m_pSearch; }
    QLabel* SearchResult() const { return m_pSearchResult; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Load(const QString& guideFile);
    void BuildContents();
    void OnSearchChanged(const QString& text);
    void OnSearchNext();
    void OnLinkClicked(const QUrl& url);
    void MarkWords(const QString& text);
    void FitPictures();
    void AfterLayoutChange();
    // Scrolls the block at this document position to the top.
    void ScrollTo(int position);
    QSize PictureSize(const QString& name);

    CUserGuide m_guide;
    bool m_bLoaded = false;
    QString m_strFolder;               // where the guide's pictures are
    std::vector<int> m_headingAt;      // document position of each section's heading
    std::vector<QTreeWidgetItem*> m_items;  // contents item of each section
    std::vector<int> m_found;
    int m_current = -1;
    // Where the text at the top of the view begins: kept when the layout changes (a new width,
    // pictures fitted), so the reader stays where they were.
    int m_topAt = 0;
    bool m_bScrolling = false;
    bool m_bReaderScrolls = false;
    int m_fittedWidth = -1;
    QHash<QString, QSize> m_pictureSizes;

    QTreeWidget* m_pContents = nullptr;
    QTextBrowser* m_pBrowser = nullptr;
    QLineEdit* m_pSearch = nullptr;
    QLabel* m_pSearchResult = nullptr;
};

}  // namespace orvel

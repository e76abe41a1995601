#pragma once
// CChildFrame: the frame of every screen inside the main window. Always maximised, without a
// system menu. Closing a form screen with unsaved changes asks "Do you want to save changes
// before exiting?"; Yes programs the unit, and a screen whose values did not reach the unit
// stays open so nothing is lost.
//
// The frame's caption is kept apart from the window title: the main frame shows it in its own
// caption, and the MDI area then has no title of a maximised frame to merge into the main
// window's on its own.

#include <QMdiSubWindow>
#include <QPointer>

#include "MessageBox.h"

namespace orvel {

class COrvelUserView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr const char* kSavePrompt = "Do you want to save changes before exiting?";

    // slot: the main frame's screen slot (-1 for frames of no slot); home: the home frame.
    CChildFrame(QWidget* view, int slot, bool home, MessageBoxSeam& messages);

    QWidget* View() const { return m_pView; }
    COrvelUserView* FormView() const;
    int Slot() const { return m_nSlot; }
    const QString& Caption() const { return m_strCaption; }
    void SetCaption(const QString& caption);
    bool IsHome() const { return m_bHome; }
    // The frame may close without the save prompt (the program is ending).
    void AllowHomeClose() { m_bHomeMayClose = true; }

signals:
    void frameClosed(CChildFrame* frame);
    void captionChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget> m_pView;
    int m_nSlot;
    bool m_bHome;
    bool m_bHomeMayClose = false;
    QString m_strCaption;
    MessageBoxSeam& m_messages;
};

}  // namespace orvel

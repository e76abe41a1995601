#pragma once
// Helpers for driving the remote dialogs in tests. The remote-programming dialog opens its
// assignment dialogs from its own timer, each in a nested modal loop; a DialogHandler acts on
// such a dialog from a timer of its own, so that a test step waiting in an outer dialog can
// let an inner one come and go.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>

#include "RemoteDialogs.h"

namespace orvel::testing {

class DialogHandler : public QObject {
public:
    DialogHandler() {
        connect(&m_timer, &QTimer::timeout, this, &DialogHandler::Poll);
        m_timer.start(15);
    }
    // The next modal dialog of class T (not one handled before) gets action.
    template <class T>
    void Expect(std::function<void(T*)> action) {
        m_steps.push_back({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                           [action](QWidget* w) { action(qobject_cast<T*>(w)); }});
    }
    int Handled() const { return m_handled; }
    bool Done() const { return m_steps.empty(); }

private:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_steps.empty() || modal == nullptr || modal == m_last || !modal->isVisible() ||
            !m_steps.front().matches(modal)) {
            return;
        }
        m_last = modal;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step.act(modal);
        ++m_handled;
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    int m_handled = 0;
};

inline QString CountShown(CRemoteProgramming* dialog) {
    return dialog->findChild<QLineEdit*>("c1133")->text();
}

inline QString InstructionShown(CRemoteProgramming* dialog) {
    return dialog->findChild<QLabel*>("c1134")->text();
}

// Picks list index `index` in a row's drop-down as a user does: opens the list and clicks the
// entry.
inline void ChooseInList(QComboBox* dropDown, int index) {
    dropDown->showPopup();
    QAbstractItemView* list = dropDown->view();
    QTRY_VERIFY(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!list->isVisible());
}

}  // namespace orvel::testing

#pragma once
// Loading forms and dialogs from the registered resources, and finding their controls by number.
//
// Forms (the screens' templates) live in the forms library as ":/forms/<id>.ui", the program's
// own dialogs as ":/dialogs/<id>.ui", pictures as ":/bitmaps/<id>.png". Only paths inside the
// registered resources are ever loaded. A control that the program names by number carries the
// objectName "c<number>".
//
// Every failure is reported to the user through the message-box seam with what was missing, and
// the caller gets nullptr (or a null pixmap) back.

#include <QPixmap>
#include <QString>
#include <QUiLoader>
#include <QWidget>
#include <functional>

namespace orvel {

class FormLoader : public QUiLoader {
    Q_OBJECT
public:
    using WidgetFactory = std::function<QWidget*(QWidget* parent)>;

    explicit FormLoader(QObject* parent = nullptr);

    // Loads a .ui from the registered resources (the path must start with ":/"). On failure
    // reports "Cannot load form <path>: <reason>" and returns nullptr.
    static QWidget* LoadResource(const QString& path, QWidget* parent);
    // ":/forms/<id>.ui" from the forms library.
    static QWidget* LoadForm(int id, QWidget* parent);
    // ":/dialogs/<id>.ui" compiled into the program.
    static QWidget* LoadDialog(int id, QWidget* parent);

    // Custom controls the loader creates by class name. CTextLabel, CLampLabel and
    // CTwoStateButton are known from the start; screens add their own (a strip chart, ...).
    static void RegisterCustomWidget(const QString& className, WidgetFactory factory);

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;
};

// ":/bitmaps/<id>.png" from whichever library holds it; a null pixmap when there is none.
QPixmap LoadBitmap(int id);

// The object name of the control with this number: "c<id>".
QString ControlName(int id);

// Finds the control with this number under root. A missing control, or one of another class,
// is reported once per (form, id) as "Control <id> is missing from <form>" and gives nullptr.
QWidget* FindControlWidget(QWidget* root, int id, const char* className);

// The same for a control the program names by its object name (shown: how a report names it).
QWidget* FindNamedControlWidget(QWidget* root, const QString& objectName, const QString& shown,
                                const char* className);

template <class T>
T* FindControl(QWidget* root, int id) {
    return qobject_cast<T*>(FindControlWidget(root, id, T::staticMetaObject.className()));
}

template <class T>
T* FindNamedControl(QWidget* root, const char* name) {
    return qobject_cast<T*>(FindNamedControlWidget(root, QString::fromLatin1(name),
                                                   QString::fromLatin1(name),
                                                   T::staticMetaObject.className()));
}

// The same lookup for optional controls: nullptr without a report.
template <class T>
T* FindOptionalControl(QWidget* root, int id) {
    return root ? root->findChild<T*>(ControlName(id)) : nullptr;
}

}  // namespace orvel

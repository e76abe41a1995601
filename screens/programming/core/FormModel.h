#pragma once
// CFormModel: the display-free state of a form screen. Values are kept per value id (the first
// button of a radio group, a check box, an integer entry, a text); the look of each control
// (hidden, enabled, caption, range) per control id. The screen logic reads and writes only this
// model; a view copies it to its widgets and feeds user changes back.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace orvel {

class CFormModel {
public:
    // Integer value: radio index, check state, number, slider position. 0 when never set.
    int Value(int id) const;
    void SetValue(int id, int value);
    bool HasValue(int id) const { return m_values.count(id) != 0; }

    // Text of a text control. Empty when never set.
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);

    bool IsHidden(int id) const;
    void Hide(int id) { Look(id).hidden = true; }
    void Show(int id) { Look(id).hidden = false; }
    void SetHidden(int id, bool hidden) { Look(id).hidden = hidden; }

    bool IsEnabled(int id) const;
    void Enable(int id, bool enabled) { Look(id).enabled = enabled; }

    std::optional<std::string> Caption(int id) const;
    void SetCaption(int id, const std::string& caption) { Look(id).caption = caption; }

    // Range of a spin, slider or integer entry; nullopt when never set.
    std::optional<std::pair<int, int>> Range(int id) const;
    void SetRange(int id, int low, int high) { Look(id).range = std::make_pair(low, high); }

    // Every control id whose look was set, for views that apply the whole model.
    struct ControlLook {
        bool hidden = false;
        bool enabled = true;
        std::optional<std::string> caption;
        std::optional<std::pair<int, int>> range;
    };
    const std::map<int, ControlLook>& Looks() const { return m_looks; }
    const std::map<int, std::string>& Texts() const { return m_texts; }

private:
    ControlLook& Look(int id) { return m_looks[id]; }

    std::map<int, int> m_values;
    std::map<int, std::string> m_texts;
    std::map<int, ControlLook> m_looks;
};

// Hides (or disables) every id of a list; lists come from the screens' visibility tables.
void HideAll(CFormModel& model, std::initializer_list<int> ids);
void EnableAll(CFormModel& model, std::initializer_list<int> ids, bool enabled);

}  // namespace orvel

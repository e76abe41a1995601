/*
 * Looks up values, texts and looks by id and gives a default when an id was never set, so reading
 * adds no entry and Looks() lists just the controls whose look was touched.
 */
#include "FormModel.h"

namespace orvel {

int CFormModel::Value(int id) const {
    // A stored 0 and a missing value look the same here; HasValue tells them apart.
    auto it = m_values.find(id);
    return it == m_values.end() ? 0 : it->second;
}

void CFormModel::SetValue(int id, int value) {
    m_values[id] = value;
}

std::string CFormModel::Text(int id) const {
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void CFormModel::SetText(int id, const std::string& text) {
    m_texts[id] = text;
}

bool CFormModel::IsHidden(int id) const {
    auto it = m_looks.find(id);
    return it != m_looks.end() && it->second.hidden;
}

bool CFormModel::IsEnabled(int id) const {
    auto it = m_looks.find(id);
    // A missing entry counts as enabled, matching the default in ControlLook.
    return it == m_looks.end() || it->second.enabled;
}

std::optional<std::string> CFormModel::Caption(int id) const {
    auto it = m_looks.find(id);
    if (it == m_looks.end())
        return std::nullopt;
    return it->second.caption;
}

std::optional<std::pair<int, int>> CFormModel::Range(int id) const {
    auto it = m_looks.find(id);
    if (it == m_looks.end())
        return std::nullopt;
    return it->second.range;
}

void HideAll(CFormModel& model, std::initializer_list<int> ids) {
    for (int id : ids)
        model.Hide(id);
}

void EnableAll(CFormModel& model, std::initializer_list<int> ids, bool enabled) {
    for (int id : ids)
        model.Enable(id, enabled);
}

}  // namespace orvel

/*
 * Turns visibility tables into calls on the form model. Matching does not stop at the first hit,
 * so several rows can act on one unit, and within a row showing comes after hiding.
 */
#include "Visibility.h"

namespace orvel {

void ApplyVisibility(const std::vector<VisibilityRow>& table, int ecuType, int unitVersion,
                     CFormModel& model) {
    for (const VisibilityRow& row : table) {
        if (!row.types.Contains(ecuType, unitVersion))
            continue;
        for (int id : row.hide)
            model.Hide(id);
        for (int id : row.show)
            model.Show(id);
        for (const auto& [id, caption] : row.captions)
            model.SetCaption(id, caption);
        for (int id : row.disable)
            model.Enable(id, false);
    }
}

}  // namespace orvel

/*
 * Registers the program's resource files with Qt from one folder and unregisters them when the
 * object is destroyed. Each successful load records the full path, which tells the destructor what
 * to release.
 */
#include "ResourceLibraries.h"

#include <QDir>
#include <QResource>

namespace orvel {

const char* ResourceLibraries::FormsLibraryFor(int dotsPerInch) {
    return dotsPerInch > 100 ? kLowResolutionForms : kHighResolutionForms;
}

ResourceLibraries::~ResourceLibraries() {
    if (!m_help.isEmpty())
        QResource::unregisterResource(m_help);
    if (!m_forms.isEmpty())
        QResource::unregisterResource(m_forms);
    if (!m_pictures.isEmpty())
        QResource::unregisterResource(m_pictures);
}

bool ResourceLibraries::Register(const QString& name, QString& registered) {
    const QString path = QDir(m_folder).filePath(name);
    if (!QResource::registerResource(path))
        return false;
    // Set only on success: a failed load leaves the path empty and the destructor skips it.
    registered = path;
    return true;
}

bool ResourceLibraries::LoadPictures() {
    return Register(kPictures, m_pictures);
}

bool ResourceLibraries::LoadHelp() {
    return Register(kHelp, m_help);
}

bool ResourceLibraries::LoadForms(int dotsPerInch) {
    // Stored before registering, so FormsLibrary() names the wanted file even when loading it
    // fails.
    m_formsName = FormsLibraryFor(dotsPerInch);
    return Register(m_formsName, m_forms);
}

}  // namespace orvel

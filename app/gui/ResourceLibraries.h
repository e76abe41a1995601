#pragma once
// The picture library ("OrvelResLO.rcc"), the forms library ("OrvelResLOForms.rcc" or
// "OrvelResHIForms.rcc") and the help library ("OrvelHelp.rcc": the user guide and its
// pictures), registered at start-up and kept until the program ends.

#include <QString>

namespace orvel {

class ResourceLibraries {
public:
    static constexpr const char* kPictures = "OrvelResLO.rcc";
    static constexpr const char* kLowResolutionForms = "OrvelResLOForms.rcc";
    static constexpr const char* kHighResolutionForms = "OrvelResHIForms.rcc";
    static constexpr const char* kHelp = "OrvelHelp.rcc";

    // The forms library for a display of this resolution: above 100 dots per inch the
    // low-resolution forms library, otherwise the high-resolution one.
    static const char* FormsLibraryFor(int dotsPerInch);

    // folder: where the .rcc files are (the program's folder unless the settings name another).
    explicit ResourceLibraries(QString folder) : m_folder(std::move(folder)) {}
    ~ResourceLibraries();
    ResourceLibraries(const ResourceLibraries&) = delete;
    ResourceLibraries& operator=(const ResourceLibraries&) = delete;

    // Registers one library; false when the file is missing or is not a resource file.
    bool LoadPictures();
    bool LoadForms(int dotsPerInch);
    // The program runs without it; only "Help Topics" needs it.
    bool LoadHelp();

    const QString& FormsLibrary() const { return m_formsName; }
    const QString& Folder() const { return m_folder; }

private:
    bool Register(const QString& name, QString& registered);
    QString m_folder;
    QString m_pictures;  // full paths of the registered files, empty when not registered
    QString m_forms;
    QString m_help;
    QString m_formsName;
};

}  // namespace orvel

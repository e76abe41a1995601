// siren-tones: writes the sound file of every siren tone into a folder, so that tones can be
// listened to on the computer when no siren is on the bus. Run at build time:
//   siren-tones FOLDER        (FOLDER is created when missing)

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "SirenSynth.h"
#include "SirenTones.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: siren-tones FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "siren-tones: cannot create %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    for (const orvel::siren::ToneRecipe& recipe : orvel::siren::kToneRecipes) {
        const std::string path = folder + "/" + orvel::SirenToneFile(recipe.tone);
        std::string error;
        if (!orvel::siren::WriteWav(path, orvel::siren::Synthesise(recipe),
                                    orvel::siren::kSampleRate, error)) {
            std::fprintf(stderr, "siren-tones: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

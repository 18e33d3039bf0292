/*
 * Holds the user interface's wording in French and English and hands out one string at a time by
 * its id. The table is constant and indexed directly by the id's number, so a lookup is a single
 * array access with no search. One language variable, shared by the whole process rather than kept
 * per session, decides what text() returns; textIn() takes the language from its caller instead
 * and leaves that variable alone. Many entries are printf formats that the callers fill in, so the
 * wording and the callers' arguments have to change together.
 */
#include "ui/texts.h"

namespace {

// Set at compile time, so text() gives French even when it is called before setLanguage, for
// instance for an error met early in the start.
Language currentLanguage = Language::french;

// One message in both languages. The caller passes the same arguments whichever string it gets, so
// both must hold the same conversions in the same order: "K7 %d s, bloc %ld/%zu" and "Tape %d s,
// block %ld/%zu" both take an int, a long and a size_t. Some pairs must also agree in length: the
// banners have 46 characters and 28 blanks, and the three keyboard and joystick indicators have 16
// characters in either language, blanks included. These are plain ASCII, so their bytes and their
// characters count the same.
struct Texts {
  const char* french;
  // A row given only one string would still compile and leave this pointer null, so each new row
  // needs both.
  const char* english;
};

// In the order of TextId.
constexpr Texts kTexts[] = {
    {"Vireon - Emulateur Amstrad CPC 6128  F1 = Aide                            ",
     "Vireon - Amstrad CPC 6128 emulator   F1 = Help                            "},
    {"Clavier=position", "Keys=position   "},
    {"Clavier=texte   ", "Keys=text       "},
    {"Joystick=clavier", "Joystick=keys   "},
    {"Disquette=%-80s", "Disc=%-80s"},
    {"Repertoire=%-80s", "Folder=%-80s"},
    {"Piste:%02d", "Track:%02d"},
    {"Copie d'ecran %s enregistree", "Screen shot %s saved"},
    {"Snapshot enregistre :", "Snapshot saved:"},
    {"Capture video finie :", "Video capture ended:"},
    {"Capture video :", "Video capture:"},
    {"Aide", "Help"},
    {"F1  = Aide", "F1  = Help"},
    {"F2  = Turbo ON/OFF", "F2  = Turbo ON/OFF"},
    {"Shift+F2  = Sauve BMP", "Shift+F2  = Save BMP"},
    {"F3  = Bp Multiface", "F3  = Multiface stop"},
    {"Shift+F3  = Taille fenetre", "Shift+F3  = Window size"},
    {"F4  = Lecture SNA", "F4  = Load SNA"},
    {"Shift+F4  = Mono/Couleur", "Shift+F4  = Mono/Colour"},
    {"F5  = Sauvegarde SNA", "F5  = Save SNA"},
    {"Shift+F5  = Sauvegarde YM", "Shift+F5  = Save YM"},
    {"F6  = Debug ON/OFF", "F6  = Debug ON/OFF"},
    {"Shift+F6  = Reduire fenetre", "Shift+F6  = Minimise window"},
    {"F7  = Lecture DSK", "F7  = Load DSK"},
    {"Inser     = Lecture DSK B", "Insert    = Load DSK B"},
    {"F8  = Reset", "F8  = Reset"},
    {"Pas a pas: Entree/Espace", "Step: Return/Space"},
    {"F9  = Lecture Cassette", "F9  = Play tape"},
    {"Shift+F9  = Compteur cassette", "Shift+F9  = Tape counter"},
    {"F10 = Plein ecran ON/OFF", "F10 = Full screen ON/OFF"},
    {"Shift+F10 = Joystick clavier", "Shift+F10 = Joystick on keys"},
    {"F11 = Ecriture Cassette", "F11 = Record tape"},
    {"Shift+F11 = Sauvegarde AVI", "Shift+F11 = Save AVI"},
    {"F12 = Lecture/ecriture lecteur PC", "F12 = PC drive read/write"},
    {"Fichier DSK, SNA, WAV, CDT, TZX depose = ouvert", "DSK, SNA, WAV, CDT, TZX file dropped = opened"},
    {"Clavier: caracteres (#KEYBOARD_MODE 1)", "Keyboard: characters (#KEYBOARD_MODE 1)"},
    {"Clavier: touches a leur place (AZERTY)", "Keyboard: keys at their place (AZERTY)"},
    {"Clavier: place, symboles QWERTY US", "Keyboard: place, US QWERTY symbols"},
    {"Clavier: place, symboles QWERTY UK", "Keyboard: place, UK QWERTY symbols"},
    {"Emulateur CPC - Erreur", "CPC emulator - Error"},
    {"Erreur", "Error"},
    {"Oui", "Yes"},
    {"Non", "No"},
    {"_Oui", "_Yes"},
    {"_Non", "_No"},
    {"_Annuler", "_Cancel"},
    {"Enregistrer sous", "Save as"},
    {"Ouvrir", "Open"},
    {"_Enregistrer", "_Save"},
    {"_Ouvrir", "_Open"},
    {"_Choisir", "_Choose"},
    {"Compression vidéo", "Video compression"},
    {"Compresseur :", "Compressor:"},
    {"Saisie valeur compteur", "Tape counter value"},
    {"Valider", "OK"},
    {"Sauvegarde fichier disquette ?", "Save the disc file?"},
    {"Sauvegarde fichier disquette du lecteur B ?", "Save the disc file of drive B?"},
    {"Le fichier disquette a été modifié sur le disque depuis son chargement. L'écraser ?",
     "The disc file was changed on disk since it was loaded. Overwrite it?"},
    {"vireon: %s pendant une boîte de dialogue : personne ne peut répondre à la question de "
     "sauvegarde, le fichier disquette %s est gardé tel quel.\n",
     "vireon: %s during a dialog: nobody can answer the save question, the disc file %s is "
     "kept as it was.\n"},
    {"Erreur lecture fichier le fichier %s.", "Error reading the file %s."},
    {"Erreur écriture fichier le fichier %s.", "Error writing the file %s."},
    {"Impossible de créer le fichier %s.", "Cannot create the file %s."},
    {"Impossible de créer le fichier %s", "Cannot create the file %s"},
    {"Impossible de créer le fichier AYC %s", "Cannot create the AYC file %s"},
    {"Fichier AYC non écrit : la musique compressée dépasse 64 Ko.",
     "AYC file not written: the packed music is over 64 KB."},
    {"Sauvegarde annulée : %s a été modifié par un autre programme.",
     "Save cancelled: %s was changed by another program."},
    {"Impossible d'ouvrir le répertoire %s.", "Cannot open the folder %s."},
    {"Impossible de créer le fichier CPC_9999.BMP : les numéros 0000 à 9999 sont pris.",
     "Cannot create the file CPC_9999.BMP: the numbers 0000 to 9999 are taken."},
    {"Le fichier %s n'est ni un disque (DSK), ni un snapshot (SNA), ni une cassette "
     "(WAV, CDT, TZX) : il n'est pas ouvert.",
     "The file %s is neither a disc (DSK), nor a snapshot (SNA), nor a tape (WAV, CDT, TZX): "
     "it is not opened."},
    {"Format de fichier .WAV non supporté.", "Unsupported .WAV file format."},
    {"Problème de résolution de timer, l'émulateur aura une vitesse incorrecte...",
     "Timer resolution problem, the emulator will run at a wrong speed..."},
    {"Fichier de configuration du CPC non trouvé.", "CPC settings file not found."},
    {"Roms du CPC non trouvées", "CPC ROMs not found"},
    {"Rom multiface non trouvée", "Multiface ROM not found"},
    {"Impossible d'instancier la fenêtre de l'émulateur", "Cannot create the emulator's window"},
    {"Valeur %s inconnue pour %s (%s)", "Unknown value %s for %s (%s)"},
    {"Touche %s inconnue", "Unknown key %s"},
    {"Ce n'est pas une image de disquette (DSK).", "This is not a disc image (DSK)."},
    {"Ce n'est pas un snapshot (SNA).", "This is not a snapshot (SNA)."},
    {"Le snapshot remplit %ld Ko de mémoire, le CPC %d n'en a que %ld Ko.",
     "The snapshot fills %ld KiB of RAM; the CPC %d has only %ld KiB."},
    {"Ce n'est pas une cassette (WAV, CDT ou TZX).", "This is not a tape (WAV, CDT or TZX)."},
    {"Ce n'est pas un fichier texte.", "This is not a text file."},
    {"Fichier introuvable.", "File not found."},
    {"Lecture non autorisée.", "Reading not allowed."},
    {"Lecture impossible : %s.", "Cannot read: %s."},
    {"Répertoire introuvable.", "Folder not found."},
    {"Ce n'est pas un répertoire.", "This is not a folder."},
    {"C'est un répertoire.", "This is a folder."},
    {"Ce n'est pas un fichier ordinaire.", "This is not a regular file."},
    {"Format de fichier .CDT non supporté : %s (%s).",
     "Unsupported .CDT file format: %s (%s)."},
    {"lecture impossible", "cannot be read"},
    {"fichier trop grand", "file too large"},
    {"ce n'est pas une image de cassette CDT/TZX", "this is not a CDT/TZX tape image"},
    {"bloc 0x%02X %s à l'octet %ld", "block 0x%02X %s at byte %ld"},
    {"tronqué", "cut short"},
    {"de longueur fausse", "with a wrong length"},
    {"illisible", "unreadable"},
    {"Enregistrement cassette arrêté : le fichier %s a atteint la taille la plus grande d'un "
     "fichier WAV (4 Go). Il est complet ; F11 en commence un autre.",
     "Tape recording stopped: the file %s reached the largest size of a WAV file (4 GB). It is "
     "complete; F11 starts another."},
    {"K7 %d s", "Tape %d s"},
    {"K7 %d s, bloc %ld/%zu", "Tape %d s, block %ld/%zu"},
    {"bande %d s", "tape %d s"},
    {"bande %d s, bloc %ld/%zu (0x%02X), impulsion %ld",
     "tape %d s, block %ld/%zu (0x%02X), pulse %ld"},
    {"Erreur WriteAvi #1", "AVI writing error #1"},
    {"Erreur WriteAvi #3", "AVI writing error #3"},
    {"Format d'image incompatible avec ce codec.",
     "Picture format not compatible with this codec."},
    {"Erreur 2 ", "Error 2 "},
    {"Erreur 1 ", "Error 1 "},
    {"Sauvegarde Avi", "AVI save"},
    {"Sauvegarde Avi terminée. Nombre d'images écrites : %d",
     "AVI save finished. Frames written: %d"},
    {"Sauvegarde AYC", "AYC save"},
    {"Writing file ...", "Writing file ..."},
    {"Sauvegarde YM", "YM save"},
    {"Sauvegarde YM terminée. Nombre de trames écrites : %d",
     "YM save finished. Frames written: %d"},
};
// The array takes its size from its rows, so a row added or dropped without its id, or an id
// without its row, stops the build here. This relies on count standing last in TextId, with the
// ids numbered from 0 without gaps. Two rows in the wrong order still pass, as only the number is
// compared: a new row has to go at the very place its id has in the enumeration.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<int>(TextId::count));

}  // namespace

// The result points at a string literal: it lasts as long as the program, must not be freed or
// written to, and stays valid after the language changes. The id must be a real message, below
// TextId::count, because the index is not checked.
const char* textIn(Language language, TextId id) {
  const Texts& texts = kTexts[static_cast<int>(id)];
  // French is the fallback for every value other than english, so a language added to the
  // enumeration would show French until it gets a column and a case here.
  return language == Language::english ? texts.english : texts.french;
}

// Acts on later lookups only: a pointer already fetched, or a message already formatted into a
// buffer, keeps its old wording. The banner row follows by itself, since refreshBannerLine formats
// it again and finds it different from the row last shown, "Aide" having become "Help".
void setLanguage(Language language) { currentLanguage = language; }

// Reads the language at each call, so callers that are to follow a change should keep the id and
// not the pointer.
const char* text(TextId id) { return textIn(currentLanguage, id); }


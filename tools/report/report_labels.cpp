/*
 * Keeps two constant tables, the report's own words in four languages and the course stems with
 * their language codes, and a linear search over each. A stem leads to a code through
 * known_language, and a code leads to a row of words through report_labels. Both hand out
 * references or pointers into static data, so callers never free them and may keep them for the
 * whole run. The searches end differently without a match: one falls back to English, the other
 * gives null.
 */
#include "report/report_labels.h"

#include "platform/dos_files.h"

namespace {

// The strings fill ReportLabels by position. Since all its fields are plain char pointers, a
// swapped or forgotten line still compiles and puts the wrong words on the page. English must stay
// the first row, because it is the fallback. The page takes these strings unescaped, so they must
// hold no angle brackets or ampersands.
const ReportLabels LABELS[] = {
    {"en",
     "How the players are doing",
     "Warning",
     "Nobody has played this language yet.",
     "The boy is called",
     "The girl is called",
     "Words asked",
     "Words answered right",
     "Parts finished",
     "none yet",
     "Scene",
     "Finished",
     "yes",
     "not yet",
     "Times played to the end",
     "Words to practise:",
     "The words of the scenes not finished yet, to practise away from the screen.",
     "Every scene is finished: there is nothing left to practise.",
     "no picture",
     "The class",
     "Pupil",
     "Scenes finished",
     "Pupils who finished it",
     "of",
     "Found in"},
    {"fr",
     "Où en sont les joueurs",
     "Attention",
     "Personne n'a encore joué dans cette langue.",
     "Le garçon s'appelle",
     "La fille s'appelle",
     "Mots demandés",
     "Bonnes réponses",
     "Parties terminées",
     "aucune pour l'instant",
     "Scène",
     "Terminée",
     "oui",
     "pas encore",
     "Jouée jusqu'au bout",
     "Mots à apprendre :",
     "Les mots des scènes pas encore terminées, à apprendre loin de l'écran.",
     "Toutes les scènes sont terminées : il ne reste rien à apprendre.",
     "pas d'image",
     "La classe",
     "Élève",
     "Scènes terminées",
     "Élèves qui l'ont terminée",
     "sur",
     "Trouvé dans"},
    {"de",
     "So weit sind die Spieler",
     "Achtung",
     "In dieser Sprache hat noch niemand gespielt.",
     "Der Junge heißt",
     "Das Mädchen heißt",
     "Gefragte Wörter",
     "Richtig beantwortete Wörter",
     "Geschaffte Teile",
     "noch keine",
     "Szene",
     "Geschafft",
     "ja",
     "noch nicht",
     "Bis zum Ende gespielt",
     "Wörter zum Üben:",
     "Die Wörter der Szenen, die noch nicht geschafft sind, zum Üben ohne Bildschirm.",
     "Alle Szenen sind geschafft: Es bleibt nichts mehr zu üben.",
     "kein Bild",
     "Die Klasse",
     "Schüler",
     "Geschaffte Szenen",
     "Schüler, die sie geschafft haben",
     "von",
     "Gefunden in"},
    {"es",
     "Cómo van los jugadores",
     "Atención",
     "Nadie ha jugado todavía en este idioma.",
     "El niño se llama",
     "La niña se llama",
     "Palabras preguntadas",
     "Palabras acertadas",
     "Partes terminadas",
     "ninguna todavía",
     "Escena",
     "Terminada",
     "sí",
     "todavía no",
     "Veces jugada hasta el final",
     "Palabras para practicar:",
     "Las palabras de las escenas aún no terminadas, para practicar sin pantalla.",
     "Todas las escenas están terminadas: no queda nada que practicar.",
     "sin imagen",
     "La clase",
     "Alumno",
     "Escenas terminadas",
     "Alumnos que la terminaron",
     "de",
     "Encontrado en"},
};

// Several stems may share a code: FRANCAIS and FRENCH both give fr.
const KnownLanguage LANGUAGES[] = {
    {"ENGLISH", "en", "English"}, {"FRANCAIS", "fr", "Français"}, {"FRENCH", "fr", "Français"},
    {"DEUTSCH", "de", "Deutsch"}, {"GERMAN", "de", "Deutsch"},    {"ESPANOL", "es", "Español"},
    {"SPANISH", "es", "Español"},
};

}  // namespace

// The comparison is exact, so "FR" does not match "fr" and gets the English row.
const ReportLabels& report_labels(const std::string& code) {
    for (const ReportLabels& labels : LABELS)
        if (code == labels.code) return labels;
    // known_label_language depends on this fallback: it recognises an unknown code by getting back
    // a row with another code.
    return LABELS[0];
}

// Case is ignored here, so the stem "francais" finds FRANCAIS.
const KnownLanguage* known_language(const std::string& stem) {
    for (const KnownLanguage& language : LANGUAGES)
        if (names_equal_nocase(stem, language.stem)) return &language;
    return nullptr;
}

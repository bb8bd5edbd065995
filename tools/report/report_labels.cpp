/*
 * Holds the report's wording in English, French, German and Spanish and picks the set that fits a
 * language code, a locale or a course. Both tables are constant and private, and callers get
 * references or pointers into them, which stay valid as long as the program runs. A lookup of
 * labels always yields a set, with English as the fallback, while a lookup of a course language
 * may yield null. The locale lookup leans on that fallback: it compares the code it asked for with
 * the code it got back, so the table of labels alone decides which languages a reader can have.
 */
#include "report/report_labels.h"

#include "platform/dos_files.h"

#include <cstring>

namespace {

// The strings fill ReportLabels by position, so a new label must go in at the same place in the
// struct and in all four sets. A string left out still compiles: those after it move up one field
// and the last pointer is null. Neighbouring literals with no comma between them are one label, as
// in the long text about the missing journal, so a lost comma joins two labels and shifts the rest
// in the same way. English must stay first, because report_labels falls back to the first entry.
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
     "Found in",
     "damaged",
     "There is no answers journal beside the player file (it was made before the journal, or "
     "the journal is turned off): this report shows only what the player file holds.",
     "The answers journal holds no answers of this player: only what the player file holds is "
     "shown.",
     "Answers",
     "Played",
     "Right at once",
     "Right at the second try",
     "Wrong twice",
     "Shown (pl)",
     "What was typed wrong",
     "Word",
     "Typed",
     "The words answered wrong, or shown with pl, and not answered right since: to practise "
     "away from the screen.",
     "shown, not known",
     "Started, not finished yet:",
     "No word to practise: every word answered was right in the end.",
     "Words the class should practise together",
     "Pupils who still have to practise it",
     "Report made on",
     "First name",
     "Second name",
     "Boy's name",
     "Girl's name",
     "Part",
     "Scene number",
     "First played",
     "Last played"},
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
     "Trouvé dans",
     "abîmé",
     "Il n'y a pas de journal des réponses à côté du fichier des joueurs (il date d'avant le "
     "journal, ou le journal est désactivé) : ce rapport ne montre que ce que contient le "
     "fichier des joueurs.",
     "Le journal des réponses ne contient aucune réponse de ce joueur : seul ce que contient le "
     "fichier des joueurs est montré.",
     "Réponses",
     "Jouée",
     "Justes du premier coup",
     "Justes au second essai",
     "Fausses deux fois",
     "Montrées (pl)",
     "Ce qui a été tapé de faux",
     "Mot",
     "Tapé",
     "Les mots répondus faux, ou montrés avec pl, et pas répondus justes depuis : à apprendre "
     "loin de l'écran.",
     "montré, pas su",
     "Commencées, pas encore terminées :",
     "Aucun mot à apprendre : chaque mot répondu a été juste à la fin.",
     "Les mots que la classe devrait apprendre ensemble",
     "Élèves qui doivent encore l'apprendre",
     "Rapport établi le",
     "Prénom",
     "Nom",
     "Prénom du garçon",
     "Prénom de la fille",
     "Partie",
     "Numéro de la scène",
     "Jouée pour la première fois",
     "Jouée pour la dernière fois"},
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
     "Gefunden in",
     "beschädigt",
     "Neben der Spielerdatei liegt kein Antwortprotokoll (sie ist älter als das Protokoll, oder "
     "es ist abgeschaltet): Dieser Bericht zeigt nur, was die Spielerdatei enthält.",
     "Das Antwortprotokoll enthält keine Antworten dieses Spielers: Gezeigt wird nur, was die "
     "Spielerdatei enthält.",
     "Antworten",
     "Gespielt",
     "Gleich richtig",
     "Beim zweiten Versuch richtig",
     "Zweimal falsch",
     "Gezeigt (pl)",
     "Was falsch getippt wurde",
     "Wort",
     "Getippt",
     "Die Wörter, die falsch beantwortet oder mit pl gezeigt und seitdem nicht richtig "
     "beantwortet wurden: zum Üben ohne Bildschirm.",
     "gezeigt, nicht gewusst",
     "Angefangen, noch nicht geschafft:",
     "Kein Wort zum Üben: Jedes beantwortete Wort war am Ende richtig.",
     "Wörter, die die Klasse gemeinsam üben sollte",
     "Schüler, die es noch üben müssen",
     "Bericht erstellt am",
     "Vorname",
     "Nachname",
     "Name des Jungen",
     "Name des Mädchens",
     "Teil",
     "Nummer der Szene",
     "Zuerst gespielt",
     "Zuletzt gespielt"},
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
     "Encontrado en",
     "dañado",
     "No hay diario de respuestas junto al archivo de jugadores (es anterior al diario, o el "
     "diario está desactivado): este informe muestra solo lo que contiene el archivo de "
     "jugadores.",
     "El diario de respuestas no contiene respuestas de este jugador: solo se muestra lo que "
     "contiene el archivo de jugadores.",
     "Respuestas",
     "Jugada",
     "Acertadas a la primera",
     "Acertadas al segundo intento",
     "Falladas dos veces",
     "Mostradas (pl)",
     "Lo que se escribió mal",
     "Palabra",
     "Escrito",
     "Las palabras falladas, o mostradas con pl, y no acertadas desde entonces: para practicar "
     "sin pantalla.",
     "mostrada, no sabida",
     "Empezadas, aún no terminadas:",
     "Ninguna palabra para practicar: cada palabra respondida fue acertada al final.",
     "Palabras que la clase debería practicar juntos",
     "Alumnos que aún deben practicarla",
     "Informe hecho el",
     "Nombre",
     "Apellido",
     "Nombre del niño",
     "Nombre de la niña",
     "Parte",
     "Número de escena",
     "Jugada por primera vez",
     "Jugada por última vez"},
};

// Several stems may share a code: FRANCAIS and FRENCH both give "fr" and "Français". The stems
// carry no accents, while the names do. A code used here needs its own set in LABELS, or
// report_labels would answer it in English.
const KnownLanguage LANGUAGES[] = {
    {"ENGLISH", "en", "English"}, {"FRANCAIS", "fr", "Français"}, {"FRENCH", "fr", "Français"},
    {"DEUTSCH", "de", "Deutsch"}, {"GERMAN", "de", "Deutsch"},    {"ESPANOL", "es", "Español"},
    {"SPANISH", "es", "Español"},
};

}  // namespace

// The code of the set returned tells the caller whether the wish was met: asking for "it" gives a
// set whose code is "en". reader_language and labels_for both use this.
const ReportLabels& report_labels(const std::string& code) {
    // The comparison is exact, capitals included, so "FR" does not find the French set.
    for (const ReportLabels& labels : LABELS)
        if (code == labels.code) return labels;
    // An empty code ends here too, so a caller with no language to offer can pass "" and still get
    // words to print.
    return LABELS[0];
}

// The arguments are the raw results of getenv, so null is expected for a variable that is not set.
std::string reader_language(const char* lc_all, const char* lc_messages, const char* lang) {
    const char* locale = nullptr;
    // The order is the precedence of the locale variables. An empty value counts as not set and
    // the next one is tried.
    for (const char* value : {lc_all, lc_messages, lang})
        if (value != nullptr && *value != '\0') {
            // The first value set decides, even when the report has no words in it: with LC_ALL=C
            // and LANG=fr_FR the answer is "", not French.
            locale = value;
            break;
        }
    // This must come before the name is built, since a std::string cannot be made from a null
    // pointer.
    if (locale == nullptr) return "";
    // The language is what comes before the territory, the code set and the modifier.
    const std::string name(locale, std::strcspn(locale, "_.@"));
    // The fallback to English must not pass for a match. "de_AT.UTF-8" is cut to "de", finds "de"
    // and is returned; "it_IT" is cut to "it", gets the set "en", differs and gives "", which
    // leaves the choice to the caller.
    return std::strcmp(report_labels(name).code, name.c_str()) == 0 ? name : "";
}

const KnownLanguage* known_language(const std::string& stem) {
    // Capitals do not matter here, unlike in report_labels, because a stem can come from a file
    // name or from the command line.
    for (const KnownLanguage& language : LANGUAGES)
        if (names_equal_nocase(stem, language.stem)) return &language;
    // A course in another language is no error: report_installed then has no course code to offer
    // for the labels.
    return nullptr;
}

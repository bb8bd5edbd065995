// SPDX-License-Identifier: GPL-3.0-or-later
#include "teacher_labels.h"

#include "report/report.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Holds the teacher's page's words in four languages and picks a language from a browser's
// Accept-Language header. teacher_language reduces the header to one code that the report knows,
// and teacher_labels turns a code into its row of the table. The rows are filled by position, in
// the order of the fields of TeacherLabels; as those are all const char*, two swapped strings
// would still compile. English must stay first, because the lookup falls back on row 0.
const TeacherLabels LABELS[] = {
    {"en",
     "Parlaso: the classroom",
     "Password",
     "Log in",
     "Log out",
     "That password is wrong.",
     "Too many tries: wait a minute, then try again.",
     "Pupils open",
     "Classes",
     "No class yet: make the first one below.",
     "A new class",
     "Name of the class",
     "Make",
     "Class code",
     "No pupil has played in this class yet.",
     "Report",
     "Print",
     "Table (CSV)",
     "Player file",
     "Answers journal",
     "The report below follows the class as it plays."},
    {"fr",
     "Parlaso : la classe",
     "Mot de passe",
     "Se connecter",
     "Se déconnecter",
     "Ce mot de passe n'est pas le bon.",
     "Trop d'essais : attendez une minute avant de réessayer.",
     "Les élèves ouvrent",
     "Classes",
     "Aucune classe pour l'instant : créez la première ci-dessous.",
     "Une nouvelle classe",
     "Nom de la classe",
     "Créer",
     "Code de la classe",
     "Aucun élève n'a encore joué dans cette classe.",
     "Bilan",
     "Imprimer",
     "Tableau (CSV)",
     "Fichier des joueurs",
     "Journal des réponses",
     "Le bilan ci-dessous suit la classe pendant qu'elle joue."},
    {"de",
     "Parlaso: die Klasse",
     "Passwort",
     "Anmelden",
     "Abmelden",
     "Dieses Passwort stimmt nicht.",
     "Zu viele Versuche: Warten Sie eine Minute.",
     "Die Kinder öffnen",
     "Klassen",
     "Noch keine Klasse: Legen Sie unten die erste an.",
     "Eine neue Klasse",
     "Name der Klasse",
     "Anlegen",
     "Klassencode",
     "In dieser Klasse hat noch niemand gespielt.",
     "Bericht",
     "Drucken",
     "Tabelle (CSV)",
     "Spielerdatei",
     "Antwortenprotokoll",
     "Der Bericht unten folgt der Klasse, während sie spielt."},
    {"es",
     "Parlaso: la clase",
     "Contraseña",
     "Entrar",
     "Salir",
     "Esa contraseña no es correcta.",
     "Demasiados intentos: espere un minuto.",
     "Los alumnos abren",
     "Clases",
     "Todavía no hay ninguna clase: cree la primera abajo.",
     "Una clase nueva",
     "Nombre de la clase",
     "Crear",
     "Código de la clase",
     "Ningún alumno ha jugado todavía en esta clase.",
     "Informe",
     "Imprimir",
     "Tabla (CSV)",
     "Archivo de jugadores",
     "Diario de respuestas",
     "El informe de abajo sigue a la clase mientras juega."},
};

// One language of the header that is still in the running: its primary code in lower case and its
// q.
struct Wanted {
    std::string code;
    double quality;
};

}  // namespace

// Searches the rows in order and gives a reference into the static table, so the caller may keep
// it. An unknown code gets the English row.
const TeacherLabels& teacher_labels(const std::string& code) {
    for (const TeacherLabels& labels : LABELS)
        if (code == labels.code) return labels;
    return LABELS[0];
}

std::string teacher_language(const std::string& accept_language) {
    std::vector<Wanted> wanted;
    size_t at = 0;
    // The list stops growing at 32 kept entries, however long the header is; entries dropped for
    // their q do not count.
    while (at < accept_language.size() && wanted.size() < 32) {
        size_t end = accept_language.find(',', at);
        if (end == std::string::npos) end = accept_language.size();
        std::string item = accept_language.substr(at, end - at);
        at = end + 1;
        double quality = 1.0;
        const size_t q = item.find(";q=");
        if (q != std::string::npos) {
            // atof gives 0 for text that is not a number, so such an entry is dropped below like
            // one with q=0. An entry without a q keeps 1.
            quality = std::atof(item.c_str() + q + 3);
            // The q is cut off so that only the language tag is left for the steps below.
            item.resize(q);
        }
        item.erase(std::remove_if(item.begin(), item.end(),
                                  [](unsigned char c) { return std::isspace(c); }),
                   item.end());
        // Only the part before the first hyphen counts: "fr-CH" becomes "fr". Without a hyphen,
        // find gives npos and the whole item is taken.
        std::string primary = item.substr(0, item.find('-'));
        std::transform(primary.begin(), primary.end(), primary.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (quality > 0) wanted.push_back({primary, quality});
    }
    // The sort must be stable, so that languages of equal q keep the header's order: "de;q=0.5,
    // fr, es" becomes fr, es, de.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Wanted& a, const Wanted& b) { return a.quality > b.quality; });
    for (const Wanted& w : wanted)
        if (known_label_language(w.code)) return w.code;
    return "en";
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own words in each language of the chooser, by the language's name in the course
// (the name of its .LNG file). The game's screens bring their own.
var PAGE_TEXTS = {
  ENGLISH: {
    lang: 'en',
    choose: 'Choose a language',
    start: 'Tap to start',
    loading: 'Parlaso is loading\u2026',
    noStorage: 'This browser keeps nothing for this page: you can play, but your progress ' +
      'will not be kept.',
    saveFailed: 'Your progress could not be saved. Please ask a grown-up to check the ' +
      'browser\u2019s storage for this page: it may be full.',
    ok: 'OK',
    again: 'Play again',
    mute: 'Sound off',
    unmute: 'Sound on',
    keyboard: 'Keyboard',
    fullscreen: 'Full screen',
    shiftKey: 'Capital letter',
    spaceKey: 'Space',
    backspaceKey: 'Delete the last letter',
    enterKey: 'Enter',
    cannotLoad: 'Parlaso could not be loaded: a file is missing on the server or the ' +
      'connection was lost.',
    cannotStart: 'This language could not be started: one of its files is missing or damaged.',
    retry: 'Try again',
    other: 'Choose another language',
  },
  FRANCAIS: {
    lang: 'fr',
    choose: 'Choisis une langue',
    start: 'Touche pour commencer',
    loading: 'Parlaso se charge\u2026',
    noStorage: 'Ce navigateur ne garde rien pour cette page : tu peux jouer, mais tes progr\u00e8s ' +
      'ne seront pas gard\u00e9s.',
    saveFailed: 'Tes progr\u00e8s n\u2019ont pas pu \u00eatre enregistr\u00e9s. Demande \u00e0 ' +
      'un adulte de v\u00e9rifier le stockage du navigateur pour cette page : il est peut-' +
      '\u00eatre plein.',
    ok: 'OK',
    again: 'Rejouer',
    mute: 'Couper le son',
    unmute: 'Remettre le son',
    keyboard: 'Clavier',
    fullscreen: 'Plein \u00e9cran',
    shiftKey: 'Majuscule',
    spaceKey: 'Espace',
    backspaceKey: 'Effacer la derni\u00e8re lettre',
    enterKey: 'Entr\u00e9e',
    cannotLoad: 'Parlaso n\u2019a pas pu se charger : un fichier manque sur le serveur ou la ' +
      'connexion a \u00e9t\u00e9 perdue.',
    cannotStart: 'Cette langue n\u2019a pas pu d\u00e9marrer : un de ses fichiers manque ou est ' +
      'ab\u00eem\u00e9.',
    retry: 'R\u00e9essayer',
    other: 'Choisir une autre langue',
  },
  DEUTSCH: {
    lang: 'de',
    choose: 'W\u00e4hle eine Sprache',
    start: 'Tippen zum Starten',
    loading: 'Parlaso wird geladen\u2026',
    noStorage: 'Dieser Browser speichert nichts f\u00fcr diese Seite: Du kannst spielen, aber ' +
      'dein Fortschritt wird nicht gespeichert.',
    saveFailed: 'Dein Fortschritt konnte nicht gespeichert werden. Bitte einen Erwachsenen, ' +
      'den Speicher des Browsers f\u00fcr diese Seite zu pr\u00fcfen: Er ist vielleicht voll.',
    ok: 'OK',
    again: 'Noch einmal spielen',
    mute: 'Ton aus',
    unmute: 'Ton an',
    keyboard: 'Tastatur',
    fullscreen: 'Vollbild',
    shiftKey: 'Gro\u00dfbuchstabe',
    spaceKey: 'Leertaste',
    backspaceKey: 'Letzten Buchstaben l\u00f6schen',
    enterKey: 'Eingabe',
    cannotLoad: 'Parlaso konnte nicht geladen werden: Eine Datei fehlt auf dem Server oder die ' +
      'Verbindung ist abgebrochen.',
    cannotStart: 'Diese Sprache konnte nicht starten: Eine ihrer Dateien fehlt oder ist ' +
      'besch\u00e4digt.',
    retry: 'Erneut versuchen',
    other: 'Eine andere Sprache w\u00e4hlen',
  },
  ESPANOL: {
    lang: 'es',
    choose: 'Elige un idioma',
    start: 'Toca para empezar',
    loading: 'Parlaso se est\u00e1 cargando\u2026',
    noStorage: 'Este navegador no guarda nada para esta p\u00e1gina: puedes jugar, pero tu ' +
      'progreso no se guardar\u00e1.',
    saveFailed: 'No se ha podido guardar tu progreso. Pide a un adulto que revise el ' +
      'almacenamiento del navegador para esta p\u00e1gina: quiz\u00e1 est\u00e9 lleno.',
    ok: 'OK',
    again: 'Jugar otra vez',
    mute: 'Quitar el sonido',
    unmute: 'Poner el sonido',
    keyboard: 'Teclado',
    fullscreen: 'Pantalla completa',
    shiftKey: 'May\u00fascula',
    spaceKey: 'Espacio',
    backspaceKey: 'Borrar la \u00faltima letra',
    enterKey: 'Intro',
    cannotLoad: 'Parlaso no se pudo cargar: falta un archivo en el servidor o se perdi\u00f3 la ' +
      'conexi\u00f3n.',
    cannotStart: 'Este idioma no se pudo iniciar: falta uno de sus archivos o est\u00e1 ' +
      'da\u00f1ado.',
    retry: 'Intentar de nuevo',
    other: 'Elegir otro idioma',
  },
  ITALIANO: {
    lang: 'it',
    choose: 'Scegli una lingua',
    start: 'Tocca per iniziare',
    loading: 'Parlaso si sta caricando\u2026',
    noStorage: 'Questo browser non conserva niente per questa pagina: puoi giocare, ma i tuoi ' +
      'progressi non verranno salvati.',
    saveFailed: 'Non \u00e8 stato possibile salvare i tuoi progressi. Chiedi a un adulto di ' +
      'controllare lo spazio del browser per questa pagina: forse \u00e8 pieno.',
    ok: 'OK',
    again: 'Gioca ancora',
    mute: 'Togli il suono',
    unmute: 'Rimetti il suono',
    keyboard: 'Tastiera',
    fullscreen: 'Schermo intero',
    shiftKey: 'Maiuscola',
    spaceKey: 'Spazio',
    backspaceKey: 'Cancella l\u2019ultima lettera',
    enterKey: 'Invio',
    cannotLoad: 'Non \u00e8 stato possibile caricare Parlaso: manca un file sul server o la ' +
      'connessione si \u00e8 interrotta.',
    cannotStart: 'Non \u00e8 stato possibile avviare questa lingua: uno dei suoi file manca o ' +
      '\u00e8 danneggiato.',
    retry: 'Riprova',
    other: 'Scegli un\'altra lingua',
  },
  PORTUGUES: {
    lang: 'pt',
    choose: 'Escolhe uma l\u00edngua',
    start: 'Toca para come\u00e7ar',
    loading: 'O Parlaso est\u00e1 a carregar\u2026',
    noStorage: 'Este navegador n\u00e3o guarda nada desta p\u00e1gina: podes jogar, mas o teu ' +
      'progresso n\u00e3o vai ficar guardado.',
    saveFailed: 'N\u00e3o foi poss\u00edvel guardar o teu progresso. Pede a um adulto que veja o ' +
      'armazenamento do navegador para esta p\u00e1gina: pode estar cheio.',
    ok: 'OK',
    again: 'Jogar outra vez',
    mute: 'Tirar o som',
    unmute: 'P\u00f4r o som',
    keyboard: 'Teclado',
    fullscreen: 'Ecr\u00e3 inteiro',
    shiftKey: 'Mai\u00fascula',
    spaceKey: 'Espa\u00e7o',
    backspaceKey: 'Apagar a \u00faltima letra',
    enterKey: 'Enter',
    cannotLoad: 'N\u00e3o foi poss\u00edvel carregar o Parlaso: falta um ficheiro no servidor ou ' +
      'a liga\u00e7\u00e3o perdeu-se.',
    cannotStart: 'N\u00e3o foi poss\u00edvel come\u00e7ar esta l\u00edngua: falta um dos seus ' +
      'ficheiros ou est\u00e1 danificado.',
    retry: 'Tentar outra vez',
    other: 'Escolher outra l\u00edngua',
  },
  NEDERLAND: {
    lang: 'nl',
    choose: 'Kies een taal',
    start: 'Tik om te beginnen',
    loading: 'Parlaso wordt geladen\u2026',
    noStorage: 'Deze browser bewaart niets voor deze pagina: je kunt spelen, maar je voortgang ' +
      'wordt niet bewaard.',
    saveFailed: 'Je voortgang kon niet worden bewaard. Vraag een volwassene om de opslag van de ' +
      'browser voor deze pagina te controleren: die is misschien vol.',
    ok: 'OK',
    again: 'Nog een keer spelen',
    mute: 'Geluid uit',
    unmute: 'Geluid aan',
    keyboard: 'Toetsenbord',
    fullscreen: 'Volledig scherm',
    shiftKey: 'Hoofdletter',
    spaceKey: 'Spatie',
    backspaceKey: 'Laatste letter wissen',
    enterKey: 'Enter',
    cannotLoad: 'Parlaso kon niet worden geladen: er ontbreekt een bestand op de server of de ' +
      'verbinding is verbroken.',
    cannotStart: 'Deze taal kon niet starten: een van de bestanden ontbreekt of is beschadigd.',
    retry: 'Opnieuw proberen',
    other: 'Een andere taal kiezen',
  },
  SVENSKA: {
    lang: 'sv',
    choose: 'V\u00e4lj ett spr\u00e5k',
    start: 'Tryck f\u00f6r att b\u00f6rja',
    loading: 'Parlaso laddas\u2026',
    noStorage: 'Den h\u00e4r webbl\u00e4saren sparar ingenting f\u00f6r den h\u00e4r sidan: du ' +
      'kan spela, men det du klarat sparas inte.',
    saveFailed: 'Det du klarat kunde inte sparas. Be en vuxen att titta p\u00e5 webbl\u00e4sarens ' +
      'lagring f\u00f6r den h\u00e4r sidan: den kan vara full.',
    ok: 'OK',
    again: 'Spela igen',
    mute: 'Ljud av',
    unmute: 'Ljud p\u00e5',
    keyboard: 'Tangentbord',
    fullscreen: 'Helsk\u00e4rm',
    shiftKey: 'Stor bokstav',
    spaceKey: 'Mellanslag',
    backspaceKey: 'Radera sista bokstaven',
    enterKey: 'Retur',
    cannotLoad: 'Parlaso kunde inte laddas: en fil saknas p\u00e5 servern eller s\u00e5 ' +
      'br\u00f6ts anslutningen.',
    cannotStart: 'Det h\u00e4r spr\u00e5ket kunde inte startas: en av dess filer saknas eller ' +
      '\u00e4r skadad.',
    retry: 'F\u00f6rs\u00f6k igen',
    other: 'V\u00e4lj ett annat spr\u00e5k',
  },
};

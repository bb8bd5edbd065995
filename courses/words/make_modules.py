#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the module files of the bundled course (all but HOUSE) from the word lists below.

    python3 courses/words/make_modules.py [--check]

With --check it writes nothing and fails when a module file differs from what it would write
(a hand edit that the next run would lose) or a word list breaks one of the checks below.

Each scene lists its items as (emoji code point, slot, ENGLISH, FRANCAIS, DEUTSCH, ESPANOL);
an answer is "first | other | ...", the first with its article. The other languages' words and
titles stand in a table of their own each (italiano.txt, ...), by the item's English main answer
and the English title, so that an item's line here names it in the first four languages only. Slots say where a thing stands
in the painted picture: t1-t4 along the top (on a shelf or in the sky), m0-m3 in the middle
row (on a table, or on the ground further back), b0-b3 in the front row (on the floor or the
near ground). None of them lies under the item panel or the answer strip. The pictures are
painted by courses/art from the same files, so a scene's layout lives only here.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES_DIR = os.path.join(HERE, "..", "bundled", "modules")
TABLE_LANGS = {"ITALIANO": "italiano.txt", "PORTUGUES": "portugues.txt",
               "NEDERLAND": "nederland.txt", "SVENSKA": "svenska.txt"}
LANGS = ("ENGLISH", "FRANCAIS", "DEUTSCH", "ESPANOL") + tuple(TABLE_LANGS)
ARTICLES = {"ENGLISH": ("the", "a", "an"), "FRANCAIS": ("le", "la", "les", "l'"),
            "DEUTSCH": ("der", "die", "das"), "ESPANOL": ("el", "la", "los", "las"),
            "ITALIANO": ("il", "lo", "la", "l'", "i", "gli", "le"),
            "PORTUGUES": ("o", "a", "os", "as"), "NEDERLAND": ("de", "het"),
            "SVENSKA": ("en", "ett")}
# Swedish writes the definite article as an ending: a mass noun or a thing there is only one of
# stands without an article, as in English "This is milk".
ARTICLE_OPTIONAL = ("ENGLISH", "SVENSKA")

# An emoji item is art/emoji/CODE.png, 44 pixels high, or CODE-SIZE.png (CODE_CODE... for a
# sequence: a person with a job); its width is 136/128 of its height, as courses/art paints it.
# A thing that courses/art draws itself is art/things/NAME.png, as big as an emoji. A person is
# art/people/CODE-HEIGHT.png.
def item_picture(code):
    if isinstance(code, tuple):
        return f"art/{code[0]}.png"
    return f"art/emoji/{code}.png"

def item_size(code):
    if isinstance(code, tuple) and code[0].startswith("things/"):
        return 44 * 136 // 128, 44
    if isinstance(code, tuple):
        return code[1] * 2 // 5, code[1]
    h = int(code.split("-")[1]) if "-" in code else 44
    return h * 136 // 128, h

def item_place(slot):
    return slot if isinstance(slot, tuple) else SLOTS[slot]
SLOT_X = (8, 60, 112, 164)
# The top row starts right of the keyboard's folded button, which stands over the top left
# corner while an answer is typed (the course tool checks that no item lies under it).
SLOTS = {f"t{k}": (73 + 52 * (k - 1), 12) for k in range(1, 5)}
SLOTS.update({f"m{k}": (x, 68) for k, x in enumerate(SLOT_X)})
SLOTS.update({f"b{k}": (x, 118) for k, x in enumerate(SLOT_X)})

def thing(name):
    return (f"things/{name}", 44)

def S(name, titles, items, walk=False):
    return {"name": name, "titles": titles, "items": items, "walk": walk}

# ---------------------------------------------------------------------------------------
CITY = ("CITY", "city.txt", "CITYMAP", ("The city", "La ville", "Die Stadt", "La ciudad"), [
  S("STREET", ("The street", "La rue", "Die Straße", "La calle"), [
    ("1f697", "b0", "a car", "la voiture", "das Auto", "el coche | carro | auto"),
    ("1f68c", "m1", "a bus", "le bus", "der Bus | Autobus", "el autobús | bus | colectivo | ómnibus"),
    ("1f6b2", "b1", "a bicycle | bike", "le vélo | velo", "das Fahrrad | Rad | Velo", "la bicicleta | bici"),
    ("1f695", "b2", "a taxi | cab", "le taxi", "das Taxi", "el taxi"),
    ("1f69a", "m0", "a lorry | truck", "le camion", "der Lastwagen | Laster | Lkw | Lastkraftwagen | Camion", "el camión | camion"),
    ("1f6a6", "m3", "a traffic light | stoplight | stop light | traffic signal", "le feu | feu rouge | feu tricolore", "die Ampel", "el semáforo | semaforo"),
    ("1f3e0", "t1", "a house", "la maison", "das Haus", "la casa"),
    ("1f4ee", "b3", "a postbox | letterbox | mailbox | post box", "la boîte aux lettres | boite aux lettres", "der Briefkasten | Postkasten", "el buzón | buzon"),
    ("1f46e", "t3", "a police officer | policeman | policewoman | police | cop", "le policier | gendarme | flic", "der Polizist | Polizeibeamte", "el policía | policia | agente"),
    ("1f68f-52", "t2", "a bus stop", "l' arrêt de bus | arrêt | arret de bus | arret | arrêt d'autobus", "die Bushaltestelle | Haltestelle", "la parada de autobús | parada | parada de bus | parada de autobus"),
  ], walk=True),
  S("MARKET", ("The market", "Le marché", "Der Markt", "El mercado"), [
    ("1f350", "t4", "a pear", "la poire", "die Birne", "la pera"),
    ("1f353", "t1", "a strawberry", "la fraise", "die Erdbeere", "la fresa | frutilla"),
    ("1f34b", "t2", "a lemon", "le citron", "die Zitrone", "el limón | limon"),
    ("1f34a", "t3", "an orange", "l' orange", "die Orange | Apfelsine | Mandarine", "la naranja | mandarina"),
    ("1f345", "m0", "a tomato", "la tomate", "die Tomate", "el tomate"),
    ("1f34d", "m1", "a pineapple", "l' ananas", "die Ananas", "la piña | pina"),
    ("1f349", "m2", "a watermelon | melon", "la pastèque | pasteque", "die Wassermelone | Melone", "la sandía | sandia | patilla"),
    ("1f351", "m3", "a peach", "la pêche | peche", "der Pfirsich", "el melocotón | melocoton | durazno"),
    ("1f347", "b0", "a bunch of grapes | grape", "le raisin | grappe de raisin", "die Weintraube | Traube", "la uva | racimo de uvas"),
    ("1f352", "b1", "a cherry", "la cerise", "die Kirsche", "la cereza | guinda"),
  ], walk=True),
  S("PARK", ("The park", "Le parc", "Der Park", "El parque"), [
    ("1f6dd", "m0", "a slide", "le toboggan", "die Rutsche | Rutschbahn", "el tobogán | resbalín"),
    ("1fa81", "t1", "a kite", "le cerf-volant | cerf volant", "der Drachen | Drache", "la cometa | chiringa"),
    ("26f2", "m2", "a fountain", "la fontaine", "der Brunnen | Springbrunnen", "la fuente"),
    ("1f54a", "t3", "a dove | pigeon | bird", "la colombe", "die Taube", "la paloma"),
    ("1f6f9", "b1", "a skateboard | skate board", "le skateboard | skate", "das Skateboard", "el monopatín | monopatin | skate"),
    ("1f6f4", "b2", "a scooter | kick scooter", "la trottinette", "der Roller | Tretroller | Scooter", "el patinete"),
    ("1f366", "b0", "an ice cream | ice cream cone | ice-cream", "la glace | crème glacée", "das Eis | Softeis", "el helado | cucurucho"),
    ("1f94f", "b3", "a frisbee | flying disc", "le frisbee", "das Frisbee", "el frisbi | frisbee"),
  ]),
  S("DOCTOR", ("The doctor", "Chez le docteur", "Beim Arzt", "El médico"), [
    ("1f9d1_200d_2695", "t2", "a doctor | doc", "le docteur | médecin | medecin", "der Arzt | Doktor | Kinderarzt", "el médico | medico | doctor"),
    ("1f321", "t1", "a thermometer", "le thermomètre | thermometre", "das Thermometer", "el termómetro | termometro"),
    ("1f48a", "m0", "a pill | tablet | medicine", "la pilule | gélule", "die Tablette | Pille | Kapsel", "la pastilla | píldora | cápsula"),
    ("1fa79", "m1", "a plaster | band aid | bandaid | band-aid | sticking plaster", "le pansement | sparadrap | diachylon | plaster", "das Pflaster | Heftpflaster", "la tirita | curita"),
    ("1f9bd", "b0", "a wheelchair", "le fauteuil roulant", "der Rollstuhl", "la silla de ruedas"),
    ("1f691", "b2", "an ambulance", "l' ambulance", "der Krankenwagen | Rettungswagen", "la ambulancia"),
    ("1f3e5", "t3", "a hospital", "l' hôpital | hopital", "das Krankenhaus | Spital", "el hospital"),
  ]),
])

COUNTRY = ("COUNTRY", "country.txt", "CNTRYMAP", ("The countryside", "La campagne", "Auf dem Land", "El campo"), [
  S("FARM", ("The farm", "La ferme", "Der Bauernhof", "La granja"), [
    ("1f404", "m0", "a cow", "la vache", "die Kuh", "la vaca"),
    ("1f416", "b0", "a pig | piggy", "le cochon | porc", "das Schwein", "el cerdo | chancho | cochino | puerco | marrano"),
    ("1f411", "m1", "a sheep | lamb", "le mouton", "das Schaf", "la oveja"),
    ("1f40e", "m2", "a horse | pony", "le cheval | poney", "das Pferd | Pony", "el caballo | poni"),
    ("1f414", "b1", "a hen | chicken", "la poule | cocotte", "das Huhn | Hühnchen", "la gallina"),
    ("1f410", "b2", "a goat", "la chèvre | chevre", "die Ziege | Geiß", "la cabra"),
    ("1f69c", "m3", "a tractor", "le tracteur", "der Traktor | Trecker | Schlepper", "el tractor"),
    (thing("donkey"), "b3", "a donkey", "l' âne | ane", "der Esel", "el burro | asno"),
  ], walk=True),
  S("FOREST", ("The forest", "La forêt", "Der Wald", "El bosque"), [
    ("1f98a", "m0", "a fox", "le renard", "der Fuchs", "el zorro"),
    ("1f994", "b0", "a hedgehog", "le hérisson | herisson", "der Igel", "el erizo"),
    ("1f989", "t2", "an owl", "le hibou", "die Eule", "el búho | tecolote"),
    ("1f417", "m1", "a wild boar | boar", "le sanglier", "das Wildschwein", "el jabalí | jabali"),
    ("1f407", "b1", "a rabbit | bunny", "le lapin", "der Hase | Feldhase | Osterhase", "el conejo"),
    ("1f344", "b2", "a mushroom | toadstool", "le champignon", "der Pilz | Fliegenpilz", "el hongo | champiñón"),
    ("1f98c", "m2", "a deer | stag | reindeer", "le cerf | chevreuil | renne", "der Hirsch", "el ciervo | venado | reno"),
    ("1f330", "b3", "a chestnut | conker", "la châtaigne | chataigne | marron", "die Kastanie", "la castaña | castana"),
    ("1f43f", "t1", "a squirrel", "l' écureuil | ecureuil", "das Eichhörnchen | Eichhoernchen | Eichkätzchen", "la ardilla"),
    ("1f342", "t3", "a leaf", "la feuille", "das Blatt", "la hoja"),
  ], walk=True),
  S("RIVER", ("The river", "La rivière", "Der Fluss", "El río"), [
    ("1f9ab", "b0", "a beaver", "le castor", "der Biber", "el castor"),
    ("1f9a6", "b1", "an otter", "la loutre", "der Otter | Fischotter", "la nutria"),
    ("1f9a2", "m2", "a swan", "le cygne", "der Schwan", "el cisne"),
    ("1f3a3", "m0", "a fishing rod | fishing pole | rod", "la canne à pêche | canne a peche", "die Angel | Angelrute", "la caña de pescar | caña"),
    ("1fab5", "m1", "a log", "la bûche | buche", "der Baumstamm | Stamm", "el tronco"),
    ("1fab1", "b2", "a worm", "le ver | ver de terre", "der Wurm | Regenwurm", "el gusano"),
  ]),
  S("CAMP", ("The campsite", "Le camping", "Das Zeltlager", "El campamento"), [
    ("26fa", "m1", "a tent", "la tente", "das Zelt", "la tienda | tienda de campaña | carpa"),
    ("1f525", "b1", "a campfire | fire | camp fire | bonfire", "le feu de camp | feu", "das Lagerfeuer | Feuer", "el fuego"),
    ("1f5fa", "m0", "a map", "la carte", "die Landkarte | Karte", "el mapa"),
    ("1f43b", "b0", "a bear | brown bear", "l' ours | ours brun", "der Bär | Baer | Braunbär", "el oso | oso pardo"),
    ("1f985", "t3", "an eagle", "l' aigle", "der Adler", "el águila | aguila"),
    ("26f0", "m2", "a mountain", "la montagne", "der Berg", "la montaña | montana"),
    ("1f97e", "b2", "a walking boot | hiking boot | boot", "la chaussure | botte", "der Wanderschuh | Schuh | Wanderstiefel | Stiefel", "la bota de montaña | bota"),
  ]),
])

SCHOOL = ("MODULE1", "school.txt", "SCHOOL", ("School", "L'école", "Die Schule", "El colegio"), [
  S("CLASSRM", ("The classroom", "La classe", "Das Klassenzimmer", "El aula"), [
    ("1f392", "b0", "a school bag | schoolbag | backpack | rucksack | bag | satchel", "le cartable | sac à dos | sac d'école | sac", "der Schulranzen | Ranzen | Rucksack | Schulrucksack | Thek", "la mochila | cartera"),
    ("1f30d", "m0", "a globe", "le globe | globe terrestre", "der Globus", "el globo terráqueo | globo terraqueo | globo"),
    ("1f4bb", "m1", "a laptop | computer", "l' ordinateur | ordinateur portable | ordi", "der Laptop | Computer", "la computadora | computadora portátil | computadora portatil | laptop | compu"),
    ("1f469_200d_1f3eb", "t3", "a teacher | miss", "la maîtresse | maitresse | maîtresse d'école | professeure | prof", "die Lehrerin | Lehrerinn", "la maestra | profesora | seño | profe"),
    ("1f514", "t2", "a bell", "la cloche | sonnette", "die Glocke | Klingel", "la campana"),
    ("1f50d", "m2", "a magnifying glass | magnifier", "la loupe", "die Lupe", "la lupa"),
    ("1f4da", "m3", "a book", "le livre", "das Buch", "el libro"),
    ("1f5d3", "t1", "a calendar", "le calendrier", "der Kalender", "el calendario"),
  ]),
  S("DESK", ("My desk", "Mon bureau", "Mein Schreibtisch", "Mi pupitre"), [
    ("270f", "m0", "a pencil", "le crayon | crayon à papier | crayon de papier | crayon gris | crayon de bois | crayon de plomb", "der Bleistift | Stift", "el lápiz | lapiz"),
    ("1f58a", "m1", "a pen | biro", "le stylo | stylo bille | bic", "der Kugelschreiber | Kuli", "el bolígrafo | boli | lapicero | esfero"),
    ("1f4cf", "t1", "a ruler", "la règle | regle", "das Lineal", "la regla"),
    ("1f4c4", "m2", "a sheet of paper | paper | sheet | page", "la feuille | feuille de papier | page", "das Blatt | Papier | Blatt Papier", "la hoja | hoja de papel | papel"),
    ("1f4d2", "t3", "a notebook | jotter | composition book", "le cahier", "das Heft | Schulheft", "el cuaderno"),
    ("2709", "t2", "an envelope", "l' enveloppe", "der Briefumschlag | Umschlag", "el sobre"),
  ]),
  S("MUSIC", ("Music", "La musique", "Die Musik", "La música"), [
    ("1f3b8", "m0", "a guitar", "la guitare", "die Gitarre", "la guitarra"),
    ("1f3bb", "m1", "a violin | fiddle", "le violon", "die Geige | Violine", "el violín | violin"),
    ("1f3ba", "t1", "a trumpet", "la trompette", "die Trompete", "la trompeta"),
    ("1f3b9", "b1", "a keyboard | piano", "le piano | clavier", "das Keyboard | Klavier", "el teclado | piano"),
    ("1f3b5", "m2", "a note | music note | musical note", "la note | note de musique", "die Note | Musiknote", "la nota | nota musical"),
    ("1f941", "b0", "a drum", "le tambour", "die Trommel", "el tambor"),
    ("1fa88", "t3", "a flute | recorder", "la flûte | flute | flûte à bec", "die Flöte | Floete | Blockflöte", "la flauta | flauta dulce"),
    ("1f3a4", "m3", "a microphone | mic | mike", "le micro | microphone", "das Mikrofon | Mikro | Mikrophon", "el micrófono | microfono | micro"),
  ]),
  S("ART", ("The art room", "L'atelier", "Der Kunstraum", "La clase de arte"), [
    ("1f58c", "m0", "a paintbrush | brush", "le pinceau", "der Pinsel", "el pincel"),
    ("1f3a8", "m1", "a palette", "la palette", "die Palette | Farbpalette", "la paleta"),
    ("1f58d", "m2", "a crayon | wax crayon", "le crayon de cire | crayon gras | crayon | pastel", "der Wachsmalstift | Malstift | Wachsmaler | Stift", "la cera | cera de colores | crayola | cera de color"),
    ("1f9d1_200d_1f3a8", "b0", "a painter", "le peintre", "der Maler | Künstler | Kuenstler", "el pintor | artista"),
    ("1f9f6", "t2", "a ball of wool | wool | yarn | ball of yarn", "la pelote de laine | pelote | laine", "das Wollknäuel | Knäuel", "el ovillo | ovillo de lana"),
    ("1faa1", "t3", "a needle | sewing needle", "l' aiguille", "die Nadel | Nähnadel", "la aguja"),
    ("1f4f7", "m3", "a camera", "l' appareil photo | appareil | appareil-photo", "die Kamera | Fotokamera", "la cámara | cámara de fotos"),
    ("2702", "t1", "a pair of scissors | scissors | scissor", "la paire de ciseaux | ciseaux | ciseau", "die Schere | Bastelschere", "la tijera | tijeras"),
  ]),
])

BODY = ("MODULE2", "body.txt", "BODYMAP", ("Body and clothes", "Corps et habits", "Körper und Kleider", "Cuerpo y ropa"), [
  S("BODY", ("My body", "Mon corps", "Mein Körper", "Mi cuerpo"), [
    ("1f441", "t1", "an eye", "l' oeil", "das Auge", "el ojo"),
    ("1f442", "t2", "an ear", "l' oreille", "das Ohr", "la oreja"),
    ("1f443", "t3", "a nose", "le nez", "die Nase", "la nariz"),
    ("1f444", "t4", "a mouth", "la bouche", "der Mund", "la boca"),
    ("1f9b7", "m0", "a tooth", "la dent", "der Zahn", "el diente"),
    ("270b", "m1", "a hand", "la main", "die Hand", "la mano"),
    ("1f9b5", "b0", "a leg", "la jambe", "das Bein", "la pierna"),
    ("1f9b6", "b1", "a foot", "le pied", "der Fuß", "el pie"),
    ("1f9d1", "b3", "a head | face", "la tête | tete | figure", "der Kopf", "la cabeza | cara"),
    (thing("hair"), "m2", "the hair", "la coiffure | chevelure | cheveux", "das Haar | Haare", "el pelo | cabello"),
    ("1f4aa", "b2", "an arm", "le bras", "der Arm", "el brazo"),
    ("1f446", "m3", "a finger", "le doigt", "der Finger", "el dedo"),
  ]),
  S("WARDROBE", ("The wardrobe", "L'armoire", "Der Kleiderschrank", "El armario"), [
    ("1f455", "m0", "a T-shirt | t shirt | tshirt | tee shirt | top", "le tee-shirt | t-shirt | tshirt | maillot | tee shirt | chandail", "das T-Shirt | Shirt | Tshirt | T Shirt | Leibchen | Leiberl", "la camiseta | playera | remera | polera"),
    ("1f457", "m1", "a dress", "la robe", "das Kleid", "el vestido"),
    ("1f452", "b3", "a hat", "le chapeau", "der Hut", "el sombrero"),
    ("1f454", "m2", "a shirt | tie", "la chemise | cravate", "das Hemd | Oberhemd", "la camisa | corbata"),
    ("1f456", "b0", "a pair of trousers | trousers | pants | jeans", "le pantalon | jean | jeans", "die Hose | Jeans | Jeanshose", "el pantalón | pantalon | vaquero | vaqueros"),
    ("1f9e6", "b1", "a sock", "la chaussette", "die Socke", "el calcetín | calcetin"),
    ("1f9e4", "b2", "a glove | mitten", "le gant", "der Handschuh", "el guante"),
    ("1fa71", "m3", "a swimsuit | swimming costume | bathing suit | swimming suit", "le maillot de bain | costume de bain", "der Badeanzug", "el traje de baño | bañador | vestido de baño"),
    ("231a", "t1", "a watch | wristwatch", "la montre", "die Armbanduhr | Uhr", "el reloj de pulsera | reloj"),
    ("1f48d", "t2", "a ring", "la bague", "der Ring", "el anillo"),
    ("1f451", "t3", "a crown", "la couronne", "die Krone", "la corona"),
  ]),
  S("HALL", ("The hall", "L'entrée", "Der Flur", "La entrada"), [
    ("1f45f", "b0", "a trainer | sneaker | shoe | running shoe | tennis shoe", "la basket | chaussure", "der Turnschuh | Schuh | Sportschuh | Sneaker | Laufschuh", "la zapatilla | deportiva | zapatilla deportiva"),
    ("1f462", "b1", "a boot", "la botte", "der Stiefel", "la bota"),
    ("1f461", "b2", "a sandal", "la sandale", "die Sandale", "la sandalia"),
    ("1f45c", "m1", "a handbag | bag", "le sac à main | sac", "die Handtasche | Tasche", "el bolso"),
    ("1f9e5", "m0", "a coat | jacket", "le manteau | blouson", "die Jacke | Winterjacke | Regenjacke", "el abrigo"),
    ("1f9e2", "t2", "a cap | baseball cap", "la casquette", "die Mütze | Kappe | Schirmmütze | Basecap | Baseballmütze", "la gorra | cachucha"),
    ("1f511", "t1", "a key", "la clé | clef", "der Schlüssel", "la llave"),
    ("1f45b", "m2", "a purse | wallet | coin purse", "le porte-monnaie | porte monnaie | portemonnaie | portefeuille", "der Geldbeutel", "el monedero | portamonedas"),
  ]),
])

ANIMALS = ("MODULE3", "animals.txt", "ANIMMAP", ("Animals", "Les animaux", "Die Tiere", "Los animales"), [
  S("ZOO", ("The zoo", "Le zoo", "Der Zoo", "El zoo"), [
    ("1f981", "m0", "a lion", "le lion", "der Löwe | Loewe", "el león | leon"),
    ("1f418", "b0", "an elephant", "l' éléphant | elephant", "der Elefant", "el elefante"),
    ("1f992", "m1", "a giraffe", "la girafe", "die Giraffe", "la jirafa"),
    ("1f993", "b1", "a zebra", "le zèbre | zebre", "das Zebra", "la cebra"),
    ("1f412", "t1", "a monkey", "le singe", "der Affe", "el mono | chango"),
    ("1f998", "m2", "a kangaroo", "le kangourou", "das Känguru | Kaenguru", "el canguro"),
    ("1f99b", "b2", "a hippo | hippopotamus", "l' hippopotame | hippo", "das Nilpferd | Flusspferd", "el hipopótamo | hipopotamo"),
    ("1f42b", "m3", "a camel", "le chameau | dromadaire", "das Kamel", "el camello"),
  ]),
  S("JUNGLE", ("The jungle", "La jungle", "Der Dschungel", "La selva"), [
    ("1f405", "b1", "a tiger", "le tigre", "der Tiger", "el tigre"),
    ("1f40a", "b0", "a crocodile | croc", "le crocodile | croco", "das Krokodil", "el cocodrilo | caimán"),
    ("1f40d", "b2", "a snake", "le serpent", "die Schlange", "la serpiente | culebra"),
    ("1f98d", "m1", "a gorilla", "le gorille", "der Gorilla", "el gorila"),
    ("1f99c", "t1", "a parrot", "le perroquet", "der Papagei", "el loro | papagayo"),
    ("1f9a5", "t2", "a sloth", "le paresseux", "das Faultier", "el perezoso | oso perezoso"),
    ("1f406", "m2", "a leopard | cheetah | jaguar", "le léopard | leopard", "der Leopard | Gepard", "el leopardo | jaguar | guepardo"),
    ("1f98e", "m0", "a lizard", "le lézard | lezard", "die Eidechse | Echse", "el lagarto"),
  ]),
  S("SEA", ("The sea", "La mer", "Das Meer", "El mar"), [
    ("1f40b", "m0", "a whale", "la baleine", "der Wal | Walfisch", "la ballena"),
    ("1f42c", "m1", "a dolphin", "le dauphin", "der Delfin | Delphin", "el delfín | delfin"),
    ("1f988", "m2", "a shark", "le requin", "der Hai | Haifisch", "el tiburón | tiburon"),
    ("1f419", "b1", "an octopus", "la pieuvre", "der Krake | Oktopus | Tintenfisch", "el pulpo"),
    ("1f980", "b0", "a crab", "le crabe", "die Krabbe", "el cangrejo"),
    ("1fabc", "t2", "a jellyfish", "la méduse | meduse", "die Qualle", "la medusa | aguamala"),
    ("1f9ad", "b2", "a seal | sea lion", "le phoque", "die Robbe", "la foca"),
    ("1f99e", "b3", "a lobster", "le homard", "der Hummer", "la langosta"),
  ]),
  S("BUGS", ("Little creatures", "Les petites bêtes", "Die Krabbeltiere", "Los bichos"), [
    ("1f41e", "m0", "a ladybird | ladybug", "la coccinelle | bête à bon Dieu", "der Marienkäfer", "la mariquita | catarina | chinita | vaquita de San Antonio"),
    ("1f41d", "t1", "a bee | honeybee | bumblebee", "l' abeille", "die Biene | Hummel", "la abeja"),
    ("1f41c", "b0", "an ant", "la fourmi", "die Ameise", "la hormiga"),
    ("1f577", "t3", "a spider", "l' araignée | araignee", "die Spinne", "la araña | arana"),
    ("1f41b", "m1", "a caterpillar", "la chenille", "die Raupe", "la oruga | cuncuna"),
    ("1fab2", "b1", "a beetle", "le scarabée | scarabee", "der Käfer | Kaefer", "el escarabajo"),
    ("1f997", "m2", "a grasshopper | cricket", "la sauterelle", "die Heuschrecke | Grille", "el saltamontes | grillo | chapulín"),
    ("1fab0", "t2", "a fly | housefly", "la mouche", "die Fliege", "la mosca"),
  ]),
])

FOOD = ("MODULE4", "food.txt", "FOODMAP", ("Food", "À table", "Das Essen", "La comida"), [
  S("VEG", ("Vegetables", "Les légumes", "Das Gemüse", "Las verduras"), [
    ("1f954", "m0", "a potato", "la pomme de terre | patate", "die Kartoffel", "la patata | papa"),
    ("1f33d", "m1", "the corn | sweetcorn | corn cob | maize | sweet corn | corn on the cob", "le maïs | mais | blé d'Inde", "der Mais | Maiskolben | Kukuruz", "el maíz | elote | choclo"),
    ("1f966", "m2", "the broccoli", "le brocoli", "der Brokkoli | Broccoli", "el brócoli | brocoli"),
    ("1f952", "b0", "a cucumber", "le concombre", "die Gurke", "el pepino"),
    ("1fad1", "t1", "a pepper | bell pepper | sweet pepper | capsicum", "le poivron | piment", "die Paprika | Peperoni", "el pimiento | morrón | pimentón"),
    ("1f346", "t2", "an aubergine | eggplant", "l' aubergine", "die Aubergine | Melanzani", "la berenjena"),
    ("1f9c5", "t3", "an onion", "l' oignon | ognon", "die Zwiebel", "la cebolla"),
    ("1f9c4", "m3", "the garlic", "l' ail", "der Knoblauch", "el ajo"),
  ]),
  S("PARTY", ("The party", "La fête", "Das Fest", "La fiesta"), [
    ("1f382", "m1", "a birthday cake | cake", "le gâteau | gateau", "der Kuchen", "la tarta de cumpleaños | tarta | torta | torta de cumpleaños"),
    ("1f36d", "t3", "a lollipop | lolly | sucker", "la sucette", "der Lutscher | Lolli | Lolly", "la piruleta | paleta"),
    ("1f36c", "t1", "a sweet | candy", "le bonbon", "das Bonbon | Zuckerl", "el caramelo | dulce | bombón"),
    ("1f36b", "t2", "the chocolate | chocolate bar | bar of chocolate", "le chocolat", "die Schokolade | Tafel Schokolade", "el chocolate"),
    ("1f369", "m0", "a doughnut | donut", "le beignet | donut | doughnut", "der Donut | Krapfen | Berliner | Doughnut", "el dónut | donut"),
    ("1f36a", "m2", "a biscuit | cookie", "le biscuit | cookie", "der Keks | Cookie", "la galleta | galletita"),
    ("1f381", "b0", "a present | gift", "le cadeau", "das Geschenk", "el regalo"),
    ("1f355", "m3", "a pizza", "la pizza", "die Pizza", "la pizza"),
  ]),
  S("CAFE", ("The cafe", "Le café", "Das Café", "La cafetería"), [
    ("1f354", "m0", "a hamburger | burger", "le hamburger | burger", "der Hamburger | Burger", "la hamburguesa"),
    ("1f32d", "m1", "a hot dog | hotdog", "le hot-dog | hot dog | hotdog", "der Hotdog | Hot Dog", "el perrito caliente | perrito | perro caliente | pancho | hot dog | completo"),
    ("1f96a", "m2", "a sandwich", "le sandwich", "das Sandwich", "el sándwich | sandwich | bocadillo | emparedado"),
    ("1f950", "b0", "a croissant", "le croissant", "das Croissant | Hörnchen | Gipfeli | Kipferl", "el cruasán | cruasan | croissant"),
    ("1f9c7", "t1", "a waffle", "la gaufre", "die Waffel", "el gofre | waffle | wafle"),
    ("1f957", "m3", "a salad", "la salade", "der Salat", "la ensalada"),
    ("1f956", "t2", "a baguette | french stick", "la baguette", "das Baguette | Stangenbrot", "la barra de pan | barra | baguette"),
    ("1f9c1", "t3", "a cupcake | fairy cake | muffin", "le cupcake | muffin", "der Cupcake | Muffin", "la magdalena"),
  ]),
])

PLAY = ("MODULE5", "play.txt", "PLAYMAP", ("Play and sport", "Jeux et sport", "Spiel und Sport", "Juegos y deportes"), [
  S("SPORT", ("Sport", "Le sport", "Der Sport", "El deporte"), [
    ("26bd", "b0", "a football | soccer ball | ball", "le ballon de foot | ballon de football | ballon", "der Fußball | Ball", "la pelota | pelota de fútbol | pelota de futbol"),
    ("1f3c0", "b1", "a basketball", "le ballon de basket", "der Basketball", "el balón de baloncesto | balon de baloncesto | balón de básquet | balón de básquetbol | balón"),
    ("1f3be", "m1", "a tennis racket | racket | racquet | tennis racquet", "la raquette | raquette de tennis", "der Tennisschläger | Schläger", "la raqueta"),
    ("1f3c6", "t1", "a trophy | cup", "la coupe", "der Pokal", "la copa"),
    ("1f3c5", "t2", "a medal", "la médaille | medaille", "die Medaille", "la medalla"),
    ("1f94a", "m2", "a boxing glove | glove", "le gant de boxe | gant", "der Boxhandschuh | Handschuh", "el guante de boxeo | guante"),
    ("1f945", "m0", "a goal | goal net | net", "le but | filet", "das Tor", "la portería | porteria"),
    ("1f3c9", "b2", "a rugby ball", "le ballon de rugby", "der Rugbyball | Football", "el balón de rugby | balon de rugby"),
  ]),
  S("BEACH", ("The beach", "La plage", "Der Strand", "La playa"), [
    ("26f1", "m1", "an umbrella", "le parasol", "der Sonnenschirm | Schirm", "la sombrilla"),
    ("1faa3", "b0", "a bucket | pail", "le seau", "der Eimer | Kübel | Sandeimer", "el cubo | balde"),
    ("1f41a", "b1", "a shell | seashell | sea shell", "le coquillage", "die Muschel", "la concha | caracola"),
    ("1f3f0", "m2", "a castle | sandcastle | sand castle", "le château | chateau | château de sable", "die Burg | Sandburg", "el castillo | castillo de arena"),
    ("1f30a", "m3", "a wave", "la vague", "die Welle", "la ola"),
    ("1f334", "m0", "a palm tree | palm", "le palmier", "die Palme", "la palmera"),
    ("1f965", "b2", "a coconut", "la noix de coco", "die Kokosnuss", "el coco"),
    ("1f3dd", "t3", "an island", "l' île | ile", "die Insel", "la isla"),
  ]),
  S("FAIR", ("The fair", "La fête foraine", "Der Jahrmarkt", "La feria"), [
    ("1f3aa", "m3", "a circus tent | big top | tent | circus", "le chapiteau | cirque", "das Zirkuszelt | Zelt", "la carpa"),
    (thing("merry-go-round"), "m0", "a merry-go-round | merry go round | carousel | roundabout", "le manège | manege | carrousel", "das Karussell | Ringelspiel", "el tiovivo | carrusel"),
    ("1f3a1", "m1", "a big wheel | ferris wheel", "la grande roue", "das Riesenrad", "la noria | rueda de la fortuna | vuelta al mundo"),
    ("1f921", "b0", "a clown", "le clown", "der Clown", "el payaso"),
    ("1f39f", "t1", "a ticket", "le ticket | billet", "die Eintrittskarte | Karte", "la entrada"),
    ("1fa84", "t2", "a magic wand | wand", "la baguette magique | baguette", "der Zauberstab", "la varita mágica | varita | varita magica"),
    ("1f3af", "m2", "a target | dartboard", "la cible", "die Zielscheibe | Dartscheibe", "la diana"),
    ("1f47b", "t3", "a ghost", "le fantôme | fantome", "das Gespenst", "el fantasma"),
  ]),
])

WEATHER = ("MODULE6", "weather.txt", "WTHRMAP", ("Weather", "La météo", "Das Wetter", "El tiempo"), [
  S("WEATHER", ("Rain and wind", "Pluie et vent", "Regen und Wind", "Lluvia y viento"), [
    ("2601", "t4", "a cloud", "le nuage", "die Wolke", "la nube"),
    ("1f308", "t2", "a rainbow", "l' arc-en-ciel | arc en ciel", "der Regenbogen", "el arcoíris | arcoiris | arco iris"),
    ("26a1", "t1", "the lightning | flash | lightning bolt | bolt | thunderbolt", "l' éclair | eclair", "der Blitz", "el rayo | relámpago"),
    ("1f32a", "m1", "a tornado | whirlwind | twister", "la tornade", "der Wirbelsturm | Tornado", "el tornado | torbellino"),
    ("1f4a7", "m0", "a raindrop | drop | rain drop | water drop", "la goutte | goutte de pluie", "der Regentropfen | Tropfen", "la gota | gota de agua | gota de lluvia"),
    ("1f32c", "t3", "the wind", "le vent", "der Wind", "el viento"),
    ("2614", "m2", "an umbrella", "le parapluie", "der Regenschirm | Schirm", "el paraguas"),
    ("1f327", "b0", "the rain", "la pluie", "der Regen", "la lluvia"),
  ]),
  S("WINTER", ("Winter", "L'hiver", "Der Winter", "El invierno"), [
    ("26c4", "m0", "a snowman", "le bonhomme de neige", "der Schneemann", "el muñeco de nieve | muneco de nieve"),
    ("2744", "t1", "a snowflake | snow flake", "le flocon | flocon de neige", "die Schneeflocke | Flocke", "el copo de nieve | copo"),
    ("1f6f7", "b1", "a sledge | sled | sleigh | toboggan", "la luge | traîne sauvage", "der Schlitten | Rodel", "el trineo"),
    ("26f8", "b2", "a skate", "le patin à glace | patin | patin a glace", "der Schlittschuh", "el patín | patin | patín de hielo"),
    ("1f328", "t2", "the snow", "la neige", "der Schnee", "la nieve"),
    ("1f9e3", "t3", "a scarf", "l' écharpe | echarpe", "der Schal", "la bufanda"),
    ("1f384", "m2", "a Christmas tree | xmas tree", "le sapin de Noël | sapin | sapin de noel", "der Weihnachtsbaum | Tannenbaum | Christbaum", "el árbol de Navidad | arbol de navidad"),
    ("1f427", "b0", "a penguin", "le pingouin | manchot", "der Pinguin", "el pingüino | pinguino"),
    ("1f9ca", "m1", "an ice cube", "le glaçon | glacon", "der Eiswürfel", "el cubito de hielo | cubito | cubo de hielo | hielo"),
  ]),
  S("NIGHT", ("The night", "La nuit", "Die Nacht", "La noche"), [
    ("1f319", "t4", "the moon", "la lune", "der Mond", "la luna"),
    ("2b50", "t2", "a star", "l' étoile | etoile", "der Stern", "la estrella"),
    ("1f43a", "b0", "a wolf", "le loup", "der Wolf", "el lobo"),
    ("1fa90", "t1", "a planet", "la planète | planete", "der Planet", "el planeta"),
    ("1f987", "m2", "a bat", "la chauve-souris | chauve souris", "die Fledermaus", "el murciélago | murcielago"),
    ("1f56f", "m0", "a candle", "la bougie | chandelle", "die Kerze", "la vela"),
    ("1f526", "m1", "a torch | flashlight", "la lampe de poche | lampe torche | torche | lampe", "die Taschenlampe", "la linterna"),
    ("1f386", "t3", "a firework | fireworks", "le feu d'artifice", "das Feuerwerk", "el fuego artificial"),
  ]),
])

TRANSPORT = ("MODULE7", "transport.txt", "TRANSMAP", ("Transport", "Les transports", "Fahrzeuge", "El transporte"), [
  S("SKY", ("In the sky", "Dans le ciel", "Am Himmel", "En el cielo"), [
    ("2708", "t1", "a plane | jet", "l' avion", "das Flugzeug", "el avión | avion"),
    ("1f681", "t2", "a helicopter", "l' hélicoptère | helicoptere | hélico", "der Hubschrauber | Helikopter", "el helicóptero | helicoptero"),
    ("1f680", "m1", "a rocket | space rocket | spaceship", "la fusée | fusee", "die Rakete", "el cohete"),
    ("1fa82", "m0", "a parachute", "le parachute", "der Fallschirm", "el paracaídas | paracaidas"),
    ("1f9d1_200d_1f680", "t3", "an astronaut", "l' astronaute | astronaut", "der Astronaut | Raumfahrer", "el astronauta"),
    ("1f6f8", "m2", "a flying saucer | ufo", "la soucoupe volante | soucoupe", "das Ufo", "el platillo volante | ovni | platillo volador"),
  ]),
  S("HARBOUR", ("The harbour", "Le port", "Der Hafen", "El puerto"), [
    ("26f5", "m0", "a sailing boat | sailboat | yacht", "le voilier | bateau à voile | bateau a voile", "das Segelboot | Segelschiff", "el velero | barco de vela"),
    ("1f6a2", "m2", "a ship | cruise ship | liner", "le bateau | paquebot", "das Schiff", "el barco | buque | crucero"),
    ("1f6a4", "b1", "a speedboat | motorboat", "le hors-bord | hors bord | bateau à moteur", "das Motorboot | Schnellboot | Rennboot", "la lancha | lancha motora"),
    ("1f6f6", "b0", "a canoe | kayak", "le canoë | canoe | kayak", "das Kanu | Paddelboot | Kajak", "la canoa | piragua"),
    ("2693", "m3", "an anchor", "l' ancre", "der Anker", "el ancla"),
    ("1f6a3", "m1", "a boat | rowing boat | rowboat", "la barque | chaloupe", "das Ruderboot | Boot", "la barca | bote | barca de remos"),
  ]),
  S("STATION", ("The station", "La gare", "Der Bahnhof", "La estación"), [
    ("1f684", "m1", "a train", "le train | TGV", "der Zug | ICE", "el tren | AVE"),
    ("1f682", "m0", "a steam engine | steam train | locomotive | steam locomotive", "la locomotive | loco", "die Lokomotive | Lok | Dampflok", "la locomotora"),
    ("1f68b", "b1", "a tram | tramcar | streetcar | trolley", "le tramway | tram", "die Straßenbahn | Tram", "el tranvía | tranvia"),
    ("1f9f3", "b0", "a suitcase | case", "la valise", "der Koffer", "la maleta | valija"),
    ("1f3ab", "t2", "a ticket | train ticket", "le billet | ticket", "die Fahrkarte | Karte | Ticket", "el billete | boleto | pasaje"),
    ("1f6e4", "m2", "the railway | track | train track | railway track | railroad", "la voie ferrée | voie ferree | voie", "das Gleis", "la vía | via | vía del tren"),
  ]),
  S("ROAD", ("On the road", "Sur la route", "Unterwegs", "En la carretera"), [
    ("1f692", "m0", "a fire engine | fire truck", "le camion de pompiers | camion des pompiers", "das Feuerwehrauto | Löschfahrzeug", "el camión de bomberos | carro de bomberos"),
    ("1f693", "m1", "a police car", "la voiture de police", "das Polizeiauto", "el coche de policía | carro de policía | auto de policía"),
    ("1f3cd", "b0", "a motorbike | motorcycle", "la moto", "das Motorrad", "la moto | motocicleta"),
    ("1f3ce", "b1", "a racing car | race car | racecar", "la voiture de course", "das Rennauto", "el coche de carreras | carro de carreras | auto de carreras | coche de carrera"),
    ("1f690", "m2", "a minibus | van", "le minibus", "der Kleinbus | Minibus", "el microbús | microbus | minibús"),
    ("1f6f5", "b2", "a scooter | motor scooter | moped | vespa", "le scooter", "der Motorroller | Roller | Vespa", "el scooter | escúter | escuter | ciclomotor | vespa"),
    ("1f477", "m3", "a builder | worker | workman", "l' ouvrier | ouvrier du bâtiment | ouvrier du batiment", "der Bauarbeiter | Arbeiter", "el albañil | albanil | obrero"),
    ("1f9d1_200d_1f692", "b3", "a firefighter | fireman | firewoman", "le pompier | sapeur-pompier", "der Feuerwehrmann | Feuerwehrfrau", "el bombero | bombera"),
    ("1f3d7", "t2", "a crane", "la grue", "der Kran | Baukran", "la grúa | grua"),
  ]),
])


# HOUSE: the family's photo, the rooms downstairs, upstairs and the garden. Every room is three
# nodes: a walk in (its title is the room's label on the map), the scene, and a walk out; the
# scene names the map as its parent, so Esc and the end of the walk out both lead to the map.
# The family are people: art/people/CODE-HEIGHT.png, a figure HEIGHT pixels tall, as wide as
# PERSON_WIDTH says, standing on the floor of the photo.
def person(code, height):
    return (f"people/{code}-{height}", height)

FAMILY_SCENE = S("FAMPHOTO", ("Our family", "Notre famille", "Unsere Familie", "Nuestra familia"), [
    (person("1f468", 80), (62, 80), "dad | daddy | father | papa | pa", "papa", "Papa | Papi | Vati | Vater", "papá | papa | papi"),
    (person("1f469", 76), (94, 84), "mum | mummy | mother | mom | mommy", "maman", "Mama | Mami | Mutti | Mutter", "mamá | mama | mami"),
    (person("1f466", 60), (126, 100), "boy", "garçon", "Junge", "niño"),
    (person("1f467", 58), (152, 102), "girl", "fille", "Mädchen", "niña"),
    ("1f415-34", (178, 126), "the dog | doggy | puppy", "le chien | toutou | chiot", "der Hund | Wauwau", "el perro | perrito"),
    ("1f408", (232, 14), "the cat | kitty | kitten | pussycat", "le chat | minou | chaton | matou", "die Katze | Mieze | Miezekatze", "el gato | gatito | minino | michi"),
    (person("1f475", 72), (34, 88), "grandma | granny | grandmother | nana | gran", "mamie | mémé | mamy | grand-mère | grand-maman | mémère", "Oma | Omi | Großmama | Großmutter | Grosi | Großmami", "la abuela | abuelita | yaya | nona"),
    (person("1f474", 74), (4, 86), "grandpa | granddad | grandad | grandfather | grampa", "papi | pépé | papy | grand-père | grand-papa | pépère", "Opa | Opi | Großpapa | Großvater | Großpapi", "el abuelo | abuelito | yayo | nono | tata"),
])

HOUSE_SCENES = [FAMILY_SCENE,
  S("KITCHEN", ("The kitchen", "La cuisine", "Die Küche", "La cocina"), [
    ("1f34e", "m0", "an apple", "la pomme", "der Apfel", "la manzana"),
    ("1f34c", "m1", "a banana", "la banane", "die Banane", "el plátano | banano | guineo"),
    ("1f35e", "m2", "the bread | loaf | loaf of bread", "le pain", "das Brot", "el pan"),
    ("1f9c0", "m3", "the cheese", "le fromage", "der Käse | Kaese", "el queso"),
    ("1f95b", "t3", "the milk", "le lait", "die Milch", "la leche"),
    ("1f955", "b0", "a carrot", "la carotte", "die Karotte | Möhre | Mohrrübe | gelbe Rübe | Rübe", "la zanahoria"),
    ("1f95a", "t2", "an egg", "l' oeuf", "das Ei", "el huevo"),
    ("1f36f", "t1", "the honey", "le miel", "der Honig", "la miel"),
    ("1f9c3", "b2", "the juice | juice box | orange juice | apple juice", "le jus | jus de fruit | jus de fruits | jus d'orange", "der Saft | Fruchtsaft | Orangensaft | Apfelsaft", "el zumo | jugo | zumo de naranja | jugo de naranja"),
    ("1f6b0", "b3", "the water | tap | tap water | drinking water", "l' eau", "das Wasser | Leitungswasser", "el agua | grifo"),
    ("1f9d1_200d_1f373", "b1", "a cook | chef | baker", "le cuisinier | chef | boulanger | pâtissier", "der Koch | Bäcker | Baecker", "el cocinero | chef | panadero"),
    ]),
  S("TABLE", ("The table", "La table", "Der Tisch", "La mesa"), [
    ("1f944", "t2", "a spoon", "la cuillère | cuiller | cuillere", "der Löffel | Loeffel", "la cuchara"),
    ("1f52a", "t3", "a knife", "le couteau", "das Messer", "el cuchillo"),
    ("2615", "m2", "a cup | mug", "la tasse", "die Tasse", "la taza"),
    ("1f963", "m1", "a bowl", "le bol", "die Schüssel | Schale", "el cuenco | tazón | bol"),
    ("1fad6", "t4", "a teapot", "la théière | theiere", "die Teekanne | Kanne", "la tetera"),
    ("1f37d", "m0", "a plate", "l' assiette", "der Teller", "el plato"),
    (thing("glass"), "m3", "a glass | glass of water | tumbler", "le verre | verre d'eau", "das Glas | Wasserglas | Glas Wasser", "el vaso | vaso de agua"),
    (thing("fork"), "t1", "a fork", "la fourchette", "die Gabel", "el tenedor"),
    ]),
  S("LIVING", ("The living room", "Le salon", "Das Wohnzimmer", "El salón"), [
    ("1f570", "t4", "a clock", "la pendule", "die Uhr | Tischuhr", "el reloj"),
    ("1f4fa", "m2", "the television | tv | telly | television set", "la télévision | télé | tv | television | tele", "der Fernseher | Fernsehapparat", "la televisión | tele | tv | television"),
    ("1f4d6", "t1", "a book", "le livre", "das Buch", "el libro"),
    ("1fa91", "b3", "a chair", "la chaise", "der Stuhl | Sessel", "la silla"),
    ("1f6cb", "b1", "the sofa | couch | settee", "le canapé | canape | sofa", "das Sofa | Kanapee", "el sofá | sofa | sillón"),
    ("1fab4", "t3", "a plant | houseplant | pot plant", "la plante", "die Pflanze | Zimmerpflanze | Blume", "la planta"),
    ("1f4fb", "t2", "a radio", "la radio", "das Radio", "la radio"),
    ("260e", "m0", "a telephone | phone", "le téléphone | telephone", "das Telefon", "el teléfono | telefono"),
    ("1f401", "b2", "a mouse", "la souris", "die Maus", "el ratón | raton | ratoncito"),
    (thing("table"), "b0", "a table | coffee table", "la table | table basse", "der Tisch | Couchtisch | Wohnzimmertisch", "la mesa | mesita"),
    ]),
  S("BATH", ("The bathroom", "La salle de bains", "Das Badezimmer", "El baño"), [
    ("1faa5", "t1", "a toothbrush", "la brosse à dents | brosse a dents", "die Zahnbürste | Zahnbuerste", "el cepillo de dientes | cepillo"),
    ("1f9fc", "t2", "the soap", "le savon", "die Seife", "el jabón | jabon"),
    ("1f6c1", "b0", "the bath | bathtub | tub", "la baignoire", "die Badewanne | Wanne", "la bañera | banera | tina"),
    ("1f6bd", "b2", "the toilet | loo | lavatory", "la toilette | toilettes | wc | cabinets", "die Toilette", "el inodoro | váter | retrete | excusado | wáter | escusado"),
    ("1f6bf", "m0", "the shower", "la douche", "die Dusche", "la ducha | regadera"),
    ("1fa9e", "t4", "a mirror", "le miroir", "der Spiegel", "el espejo"),
    ("1f9fd", "t3", "a sponge", "l' éponge | eponge", "der Schwamm", "la esponja"),
    ("1f9fb", "m2", "the toilet paper | toilet roll | loo roll", "le papier toilette | papier hygiénique | pq", "das Klopapier | Toilettenpapier", "el papel higiénico | papel higienico | papel"),
    ]),
  S("BEDROOM", ("The bedroom", "La chambre", "Das Schlafzimmer", "El dormitorio"), [
    ("1f6cf", "b0", "a bed", "le lit", "das Bett", "la cama"),
    ("23f0", "m1", "an alarm clock | alarm", "le réveil | reveil | réveille-matin", "der Wecker", "el despertador"),
    ("1fa9f", "t1", "a window", "la fenêtre | fenetre", "das Fenster", "la ventana"),
    ("1f6aa", "b3", "a door", "la porte", "die Tür | Tuer", "la puerta"),
    ("1f5bc", "t3", "a picture | painting | frame | picture frame", "le tableau | cadre", "das Bild | Gemälde", "el cuadro"),
    ("1f4e6", "b2", "a box | parcel | package", "le carton | colis | paquet", "das Paket | Päckchen", "la caja"),
    ("1f9fa", "b1", "a basket", "le panier", "der Korb", "la cesta | canasta"),
    (thing("lamp"), "m0", "a lamp | bedside lamp | light", "la lampe | lampe de chevet | veilleuse", "die Lampe | Nachttischlampe | Leselampe | Licht", "la lámpara | lampara | lamparita | luz"),
    ("1f476", "t2", "a baby", "le bébé | bebe | poupon", "das Baby | Kind", "el bebé | bebe | nene"),
    ]),
  S("TOYS", ("The toys", "Les jouets", "Die Spielsachen", "Los juguetes"), [
    ("1f9f8", "t1", "a teddy bear | teddy | teddybear | bear", "le nounours | doudou", "der Teddy | Teddybär | Bär | Teddybaer", "el osito | peluche | osito de peluche | oso"),
    ("1fa86", "t2", "a doll | nesting doll | russian doll | matryoshka", "la poupée | poupee | poupée russe | matriochka", "die Puppe | Matroschka", "la muñeca | muneca | matrioska"),
    ("1f941", "b1", "a drum", "le tambour", "die Trommel", "el tambor"),
    ("1f388", "t4", "a balloon", "le ballon", "der Luftballon | Ballon", "el globo"),
    ("1f916", "t3", "a robot", "le robot", "der Roboter", "el robot"),
    ("1fa80", "m2", "a yo-yo | yoyo", "le yo-yo | yoyo", "das Jo-Jo | Jojo | Yo-Yo | Yoyo", "el yoyó | yoyo"),
    ("1f9e9", "m0", "a jigsaw piece | puzzle piece | jigsaw | puzzle", "la pièce de puzzle | piece de puzzle | pièce", "das Puzzleteil | Puzzle | Puzzlestück", "la pieza de puzle | pieza | pieza de puzzle"),
    ("1f3b2", "m1", "a dice | die", "le dé | de", "der Würfel | Wuerfel", "el dado"),
    ]),
  S("GARDEN", ("The flowers", "Les fleurs", "Die Blumen", "Las flores"), [
    ("1f333", "m0", "a tree", "l' arbre", "der Baum", "el árbol | arbol"),
    ("1f337", "b1", "a flower | tulip", "la fleur | tulipe", "die Blume | Tulpe", "la flor"),
    ("2600", "t4", "the sun", "le soleil", "die Sonne", "el sol"),
    ("1f98b", "t1", "a butterfly", "le papillon", "der Schmetterling", "la mariposa"),
    ("1f40c", "b0", "a snail", "l' escargot", "die Schnecke", "el caracol"),
    ("1f426", "t2", "a bird", "l' oiseau", "der Vogel", "el pájaro | pajarito"),
    ("1f33b", "m2", "a sunflower", "le tournesol", "die Sonnenblume", "el girasol"),
    ("1f424", "b3", "a chick", "le poussin", "das Küken | Kueken | Kücken", "el pollito | pollo"),
    ("1f339", "b2", "a rose", "la rose", "die Rose", "la rosa"),
    ]),
  S("POND", ("The pond", "L'étang", "Der Teich", "El estanque"), [
    ("1f41f", "b1", "a fish", "le poisson", "der Fisch", "el pez"),
    ("1f438", "m0", "a frog | toad", "la grenouille", "der Frosch", "la rana"),
    ("1f986", "m2", "a duck", "le canard", "die Ente", "el pato"),
    ("1f422", "b3", "a turtle | tortoise", "la tortue", "die Schildkröte | Schildkroete", "la tortuga"),
    ("1fab7", "b0", "a water lily | lily pad | lily | waterlily | lotus", "le nénuphar | nenuphar | lotus", "die Seerose", "el nenúfar | nenufar"),
    ("1faa8", "m3", "a stone | rock | pebble", "la pierre | roche", "der Stein", "la piedra"),
    ("1fabf", "m1", "a goose", "l' oie", "die Gans", "el ganso"),
    ("1f99f", "t2", "a mosquito | gnat", "le moustique | maringouin", "die Mücke | Stechmücke | Muecke | Gelse | Schnake", "el mosquito | zancudo"),
    ]),
]

ALL = (CITY, COUNTRY, SCHOOL, BODY, ANIMALS, FOOD, PLAY, WEATHER, TRANSPORT)

# ---------------------------------------------------------------------------------------
# Checks: what the course tool would refuse, and what reads wrong on the screen.

problems = []

# A table: "title English title = its title", "[SCENE]", then "English main answer = answers".
def read_table(file):
    titles, items, scene = {}, {}, None
    with open(os.path.join(HERE, file), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                scene = line[1:-1]
                continue
            key, sep, value = (t.strip() for t in line.partition("="))
            if not sep or not key or not value:
                problems.append(f"{file}:{number}: not 'key = value'")
            elif key.startswith("title "):
                titles[key[len("title "):]] = value
            elif scene is None:
                problems.append(f"{file}:{number}: an item before its [SCENE]")
            else:
                items[(scene, key)] = value
    return titles, items

TABLES = {lang: read_table(file) for lang, file in TABLE_LANGS.items()}

def table_entry(lang, part, key):
    titles, items = TABLES[lang]
    found = (titles if part == "title" else items).get(key)
    if found is None:
        problems.append(f"{TABLE_LANGS[lang]}: no {part} for {key}")
        return "?"
    used.add((lang, part, key))
    return found
used = set()

def titles_in_all_languages(title_words):
    return tuple(title_words) + tuple(table_entry(l, "title", title_words[0]) for l in TABLE_LANGS)

def scene_in_all_languages(s):
    s["titles"] = titles_in_all_languages(s["titles"])
    s["items"] = [(code, slot, *words) + tuple(
                      table_entry(l, "item", (s["name"], words[0].split(" | ")[0])) for l in TABLE_LANGS)
                  for code, slot, *words in s["items"]]

for _, _, _, _, scenes in ALL:
    for s in scenes:
        scene_in_all_languages(s)
for s in HOUSE_SCENES:
    scene_in_all_languages(s)
ALL = tuple((stem, file, map_name, titles_in_all_languages(map_titles), scenes)
            for stem, file, map_name, map_titles, scenes in ALL)

# An entry that names no item or title any more (the item was replaced) is a stale word.
def check_tables_used():
    for lang, (titles, items) in TABLES.items():
        for key in titles:
            if (lang, "title", key) not in used:
                problems.append(f"{TABLE_LANGS[lang]}: the title '{key}' is used nowhere")
        for scene, key in items:
            if (lang, "item", (scene, key)) not in used:
                problems.append(f"{TABLE_LANGS[lang]}: [{scene}] '{key}' is no item")

def article_of(lang, answer):
    first = answer.split(" ")[0]
    return first if first.lower() in ARTICLES[lang] else ""

VOWELS = "aeiouàâéèêëîïôùûüìò"

# Italian lo and gli, not il and i, before s and a consonant, z, gn, ps, pn, x and y.
def italian_lo_word(word):
    w = word.lower()
    return (w[:1] == "s" and w[1:2] and w[1] not in VOWELS) or w.startswith(("z", "gn", "ps", "pn", "x", "y"))

# English a and an, French le and la and Italian il, lo and la before a vowel: the word after the article must suit
# it ("an cone", "le autobus" read wrong). A leading h is either way in both languages.
def reads_right(lang, art, word):
    first = word[:1].lower()
    if not first or first == "h":
        return True
    if lang == "ENGLISH" and art.lower() in ("a", "an"):
        return (first in VOWELS) == (art.lower() == "an") or word.lower().startswith(("uni", "use", "eu", "ufo"))
    if lang == "FRANCAIS" and art.lower() in ("le", "la"):
        return first not in VOWELS
    if lang == "FRANCAIS" and art.lower() == "l'":
        return first in VOWELS
    if lang == "ITALIANO":
        a = art.lower()
        if a == "l'":
            return first in VOWELS
        if a in ("la", "il", "lo", "i"):
            return first not in VOWELS and (a == "la" or (a in ("lo",)) == italian_lo_word(word))
        if a == "gli":
            return first in VOWELS or italian_lo_word(word)
    return True

def check_scene(scene):
    seen = {lang: {} for lang in LANGS}
    for code, slot, *words in scene["items"]:
        x, y = item_place(slot)
        w, h = item_size(code)
        if x + w > 219 and y + h > 69:
            problems.append(f"{scene['name']} {code}: under the item panel")
        if y + h > 169:
            problems.append(f"{scene['name']} {code}: under the answer strip")
        for lang, text in zip(LANGS, words):
            answers = [a.strip() for a in text.split("|")]
            art = article_of(lang, answers[0])
            if lang not in ARTICLE_OPTIONAL and not art and scene["name"] != "FAMPHOTO":
                problems.append(f"{scene['name']} {lang} '{answers[0]}': no article")
            for other in answers[1:]:
                if article_of(lang, other) and article_of(lang, other) != art:
                    problems.append(f"{scene['name']} {lang} '{other}': another article than '{art}'")
            for other in answers:
                if not reads_right(lang, art, other[len(art):].strip() if other is answers[0] else other):
                    problems.append(f"{scene['name']} {lang} '{other}': does not read right after '{art}'")
            typed = [answers[0][len(art):].strip().lower()] + [a.lower() for a in answers[1:]]
            for t in typed:
                if t in seen[lang]:
                    problems.append(f"{scene['name']} {lang} '{t}': accepted by two items")
                seen[lang][t] = code
    slots = [str(it[1]) for it in scene["items"]]
    if len(set(slots)) != len(slots):
        problems.append(f"{scene['name']}: two items in one slot")

# ---------------------------------------------------------------------------------------
# Writing the module files.

def titles(out, t):
    for lang, text in zip(LANGS, t):
        out.append(f"  {lang} {text}")

# The map's cells: two columns of three rows; the last cell holds the way back.
def cell(k):
    col, row = k % 2, k // 2
    x1, x2 = 24 + col * 148, 24 + col * 148 + 128
    top = 8 + row * 64           # rows from the top of the picture
    return x1, x2, top

def map_spot(target, k):
    x1, x2, top = cell(k)
    label_y = 199 - top
    box_top, box_bottom = 199 - (top + 14), 199 - (top + 60)
    return f"  spot {target} label {x1} {label_y} box {x1} {max(box_bottom, 5)} {x2} {box_top}"

def item_lines(scene):
    out = []
    for code, slot, *words in scene["items"]:
        x, y = item_place(slot)
        out.append(f"  item {item_picture(code)} at {x} {y}")
        for lang, text in zip(LANGS, words):
            out.append(f"    {lang} {text}")
    return out

# The world map: two columns of six places, in this order; the last is the way out.
WORLD_PLACES = ("start", "34", "CITY", "COUNTRY", "MODULE1", "MODULE2", "MODULE3", "MODULE4",
                "MODULE5", "MODULE6", "MODULE7", "leave")

def world_spots():
    out = []
    for k, target in enumerate(WORLD_PLACES):
        col, row = k % 2, k // 2
        x1, top = 8 + col * 156, 6 + row * 31
        label = "" if target == "leave" else f" label {x1 + 30} {199 - (top + 8)}"
        out.append(f"  spot {target}{label} box {x1} {199 - (top + 28)} {x1 + 147} {199 - top}")
    return out

# HOUSE keeps its hand-written nodes; its scenes' items and the world map's spots come from
# here.
# A hand-written node's title in the table languages follows its title in the first four.
def with_table_titles(lines):
    out, english = [], None
    for line in lines:
        words = line.split(" ")
        if line.startswith("  ") and not line.startswith("   ") and words[2] in TABLE_LANGS:
            continue
        out.append(line)
        if line.startswith("  ENGLISH "):
            english = line[len("  ENGLISH "):]
        elif line.startswith("  ESPANOL ") and english is not None:
            out.extend(f"  {l} {table_entry(l, 'title', english)}" for l in TABLE_LANGS)
    return out

def update_house():
    path = os.path.join(MODULES_DIR, "house.txt")
    with open(path, encoding="utf-8") as f:
        lines = with_table_titles(f.read().split("\n"))
    scenes = {s["name"]: s for s in HOUSE_SCENES}
    out, k = [], 0
    while k < len(lines):
        words = lines[k].split()
        out.append(lines[k])
        k += 1
        if len(words) == 4 and words[0] == "node" and (words[3] in scenes or words[2] == "world"):
            while k < len(lines) and not lines[k].startswith("node ") and not lines[k].startswith("  item") \
                    and not lines[k].startswith("  spot"):
                out.append(lines[k])
                k += 1
            while k < len(lines) and not lines[k].startswith("node "):
                k += 1
            if words[2] == "world":
                out.extend(world_spots())
            else:
                check_scene(scenes[words[3]])
                out.extend(item_lines(scenes[words[3]]))
            out.append("")
    emit(path, "\n".join(out))

def write_module(module):
    stem, file, map_name, map_titles, scenes = module
    out = ["# SPDX-License-Identifier: CC-BY-SA-4.0",
           f"# {stem}: written by courses/words/make_modules.py from its word lists; edit them there.", ""]
    nodes = []
    number = 2
    children = []
    for s in scenes:
        check_scene(s)
        children.append(number)
        if s["walk"]:
            nodes.append(("walk", s, number))
            number += 3
        else:
            nodes.append(("scene", s, number))
            number += 1
    if len(scenes) > 5:
        problems.append(f"{stem}: more scenes than the map has cells")
    out.append(f"node 1 section {map_name}")
    titles(out, map_titles)
    out.append("  children " + " ".join(map(str, children)))
    out.append(f"  picture art/maps/{map_name}.png")
    for k, c in enumerate(children):
        out.append(map_spot(c, k))
    x1, x2, top = cell(5)
    out.append(f"  spot back box {x1 + 40} {199 - (top + 58)} {x2 - 30} {199 - (top + 12)}")
    for kind, s, n in nodes:
        out.append("")
        scene_number = n
        if kind == "walk":
            out.append(f"node {n} animation GO{s['name']}")
            titles(out, s["titles"])
            out.append(f"  children {n + 1}")
            out.append(f"  frames art/go/{s['name']} speed 6")
            out.append("")
            scene_number = n + 1
        out.append(f"node {scene_number} scene {s['name']}")
        titles(out, s["titles"])
        out.append("  parent 1")
        if kind == "walk":
            out.append(f"  children {n + 2}")
        out.append(f"  background art/rooms/{s['name']}.png")
        out.append("  closing art/emoji/1f31f-24.png at 288 4")
        out.append(f"  reward art/reward/{s['name']} speed 6")
        out.extend(item_lines(s))
        if kind == "walk":
            out.append("")
            out.append(f"node {n + 2} animation BK{s['name']}")
            out.append("  parent 1")
            out.append(f"  frames art/back/{s['name']} speed 6")
    emit(os.path.join(MODULES_DIR, file), "\n".join(out) + "\n")

CHECK = "--check" in sys.argv[1:]

def emit(path, text):
    if CHECK:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                problems.append(f"{os.path.basename(path)} is not what the word lists give: run make_modules.py")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)

def main():
    for m in ALL:
        write_module(m)
    update_house()
    check_tables_used()
    for p in problems:
        print("make_modules:", p, file=sys.stderr)
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main())

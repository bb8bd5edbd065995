#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Has a speech recogniser listen to the English voice of a built course: every word of the
# English bank (a text made of an article and letters), decoded by the course tool, is heard by
# pocketsphinx against a grammar of all of them, and the words heard as another are listed, with
# espeak-ng's phonemes of the text as written, for a reader to judge. The recogniser's model is of American
# speech and the voice British: a word it mishears may well be said right. About ten seconds.
#   scripts/listen.sh [BUILD_DIR]        (default build/release; its course must be built)
# The other languages have no recogniser in Debian: the sound banks' test measures their sounds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
install_packages listen
build=${1:-$here/build/release}
[ -f "$build/course/ENGLISH.SND" ] || { echo "No $build/course/ENGLISH.SND: build the course first." >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/parlaso-course" inspect "$build/course/ENGLISH.SND" "$work" > "$work/texts.txt"
model=/usr/share/pocketsphinx/model/en-us
/usr/bin/python3 - "$work" "$here/courses/bundled/languages/english.txt" "$model" <<'PY'
import os, re, subprocess, sys

work, language_file, model = sys.argv[1:4]
articles = next(l.split()[1:] for l in open(language_file, encoding='cp850')
                if l.startswith('articles '))
word = re.compile(r'(%s) [a-z\' -]+' % '|'.join(articles))
texts = {}
for line in open(os.path.join(work, 'texts.txt'), encoding='utf-8').read().splitlines()[1:]:
    m = re.fullmatch(r'(\d+) "(.*)" [\d.]+ s', line)
    if m and word.fullmatch(m.group(2)):
        texts['ENGLISH-' + m.group(1)] = m.group(2).replace('-', ' ')

# Words the recogniser's dictionary lacks get a pronunciation here, in its phones.
extra = {'postbox': 'P OW S T B AA K S'}
known = {l.split()[0].split('(')[0] for l in open(os.path.join(model, 'cmudict-en-us.dict'))}
with open(os.path.join(work, 'dict'), 'w') as d:
    d.write(open(os.path.join(model, 'cmudict-en-us.dict')).read())
    d.write(''.join('%s %s\n' % w for w in extra.items()))
unknown = sorted({w for t in texts.values() for w in t.split() if w not in known and w not in extra})
heard_words = {f: t for f, t in texts.items() if not set(t.split()) & set(unknown)}
with open(os.path.join(work, 'answers.gram'), 'w') as g:
    g.write('#JSGF V1.0;\ngrammar answers;\npublic <answer> = %s ;\n'
            % ' | '.join(sorted(set(heard_words.values()))))
with open(os.path.join(work, 'files.ctl'), 'w') as c:
    c.write(''.join(f + '\n' for f in heard_words))
subprocess.run(['pocketsphinx_batch', '-hmm', os.path.join(model, 'en-us'),
                '-dict', os.path.join(work, 'dict'), '-jsgf', os.path.join(work, 'answers.gram'),
                '-ctl', os.path.join(work, 'files.ctl'), '-cepdir', work, '-cepext', '.wav',
                '-adcin', 'yes', '-adchdr', '44', '-hyp', os.path.join(work, 'heard.txt')],
               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, 'log'), 'w'), check=True)
misheard = []
for line in open(os.path.join(work, 'heard.txt')):
    m = re.fullmatch(r'(.*) \((\S+) -?\d+\)', line.strip())
    if m and m.group(1) != heard_words[m.group(2)]:
        misheard.append((heard_words[m.group(2)], m.group(1)))
for said, heard in misheard:
    phonemes = subprocess.run(['espeak-ng', '-v', 'en', '-x', '-q', said], capture_output=True,
                              text=True).stdout.strip()
    print('%-26s heard as %-22s espeak-ng: %s' % (said, heard, phonemes))
print('%d English words heard, %d as another word; %d not heard (not in the recogniser\'s '
      'dictionary: %s)' % (len(heard_words), len(misheard), len(texts) - len(heard_words),
                           ', '.join(unknown) or 'none'))
PY

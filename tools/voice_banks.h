// The course's sound banks: per language, the spoken form of every text the program may say
// (its messages, the scenes' titles, the first answer of every item), from the author's recordings
// (`voice FILE`) or else synthesised by espeak-ng in the language's `speech` voice, slowly
// enough for children. Synthesised sound is cached by what espeak-ng is given, encoded sound by
// its samples and the encoder's settings.
#pragma once

#include "course_io.h"
#include "course_source.h"

#include <map>
#include <string>
#include <vector>

// The espeak-ng rate, in words a minute, for children who are learning the words.
constexpr int CHILD_SPEECH_RATE = 125;

// The folder of the synthesis cache; empty (the default) caches nothing.
void set_voice_cache(const std::string& dir);

// Mono sound at SOUND_BANK_RATE.
using Samples = std::vector<int16_t>;

// A recording as WAV (16- or 8-bit PCM) or Ogg (Opus or Vorbis), mixed to mono and brought to
// SOUND_BANK_RATE. False with why when it cannot be read.
bool read_recording(const std::string& path, Samples& samples, std::string& why);

// What espeak-ng is given for a text of the language (code page 850 in and out): an elided
// article joined to its word ("l' orange" as "l'orange", or it spells the letter), the words
// of the language's pronunciations in their spoken form, and the leave question as a question.
// The bank files the sound under the text itself.
std::string spoken_form(const LanguageSource& language, const std::string& text);

// What the program may speak in one language, code page 850, each text once.
std::vector<std::string> spoken_texts(const CourseSource& course, const LanguageSource& language);

// Prints the texts of a sound bank with the length of their sound and, when out_dir is not
// empty, writes each sound as OUT_DIR/STEM-N.wav (N from 1, in the bank's order). Returns the
// exit status.
int inspect_sound_bank(const Bytes& data, const std::string& out_dir, const std::string& stem);

// How many texts the banks hold, and how many of them this build synthesised and encoded
// (the others came from the cache).
struct SpeechWork {
    size_t texts = 0, synthesised = 0, encoded = 0;
};

// Adds LANGUAGE.SND for every language that has a voice or recordings, speaking and encoding
// on every core. Recordings that cannot be read and unknown voices are mistakes; the texts of
// a language that stay without a voice go into silent.
SpeechWork build_voice_banks(const CourseSource& course, std::map<std::string, Bytes>& files,
                             Diagnostics& diag, std::vector<std::string>& silent);

/*
 * Builds benchmark inputs of any requested size in five kinds, and the same kind and size always
 * give the same bytes. Text, Random and Runs come from a xorshift64* generator that each maker
 * seeds with its own constant, so every call regenerates the same sequence. Source and Binary read
 * real files: the project's own sources or the built stub. The bytes are repeated until the
 * requested size is reached. nameOf and dataKindNamed map each kind to a lowercase name and back,
 * and makeBenchData dispatches a kind to its maker.
 */
#include "bench/bench_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vx::bench {

namespace {

// xorshift64*: quick, and the same everywhere.
class Random {
public:
    // A zero seed would keep the state zero forever, because shifting and xoring zero gives zero.
    // Every seed used below is a nonzero constant.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // Only the returned value is multiplied. The state keeps the plain xorshift result, so the
        // sequence depends on the seed alone.
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Reduces the high 32 bits of next() modulo bound, giving 0 to bound-1. A bound of 0 would
    // divide by zero, so callers always pass at least 1.
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>((next() >> 32) % bound); }

private:
    uint64_t state_;
};

// Common words first: a word's chance falls with its rank, roughly as in
// English prose, so that short strings come back often and long ones rarely.
constexpr std::string_view WORDS[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "for", "on", "are", "with",
    "as", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "not",
    "word", "but", "what", "some", "we", "can", "out", "other", "were", "all", "there", "when",
    "up", "use", "your", "how", "said", "an", "each", "she", "which", "do", "their", "time",
    "if", "will", "way", "about", "many", "then", "them", "write", "would", "like", "so",
    "these", "her", "long", "make", "thing", "see", "him", "two", "has", "look", "more", "day",
    "could", "go", "come", "did", "number", "sound", "no", "most", "people", "my", "over",
    "know", "water", "than", "call", "first", "who", "may", "down", "side", "been", "now",
    "find", "any", "new", "work", "part", "take", "get", "place", "made", "live", "where",
    "after", "back", "little", "only", "round", "man", "year", "came", "show", "every", "good",
    "me", "give", "our", "under", "name", "very", "through", "just", "form", "sentence",
    "great", "think", "say", "help", "low", "line", "differ", "turn", "cause", "much", "mean",
    "before", "move", "right", "boy", "old", "too", "same", "tell", "does", "set", "three",
    "want", "air", "well", "also", "play", "small", "end", "put", "home", "read", "hand",
    "port", "large", "spell", "add", "even", "land", "here", "must", "big", "high", "such",
    "follow", "act", "why", "ask", "men", "change", "went", "light", "kind", "off", "need",
    "house", "picture", "try", "us", "again", "animal", "point", "mother", "world", "near",
    "build", "self", "earth", "father", "head", "stand", "own", "page", "should", "country",
    "found", "answer", "school", "grow", "study", "still", "learn", "plant", "cover", "food",
    "sun", "four", "between", "state", "keep", "eye", "never", "last", "let", "thought",
    "city", "tree", "cross", "farm", "hard", "start", "might", "story", "saw", "far", "sea",
    "draw", "left", "late", "run", "while", "press", "close", "night", "real", "life", "few",
    "north", "open", "seem", "together", "next", "white", "children", "begin", "got", "walk",
    "example", "ease", "paper", "group", "always", "music", "those", "both", "mark", "often",
    "letter", "until", "mile", "river", "car", "feet", "care", "second", "book", "carry",
    "took", "science", "eat", "room", "friend", "began", "idea", "fish", "mountain", "stop",
    "once", "base", "hear", "horse", "cut", "sure", "watch", "colour", "face", "wood", "main",
    "enough", "plain", "girl", "usual", "young", "ready", "above", "ever", "red", "list",
    "though", "feel", "talk", "bird", "soon", "body", "dog", "family", "direct", "pose",
    "leave", "song", "measure", "door", "product", "black", "short", "numeral", "class",
    "wind", "question", "happen", "complete", "ship", "area", "half", "rock", "order", "fire",
    "south", "problem", "piece", "told", "knew", "pass", "since", "top", "whole", "king",
    "space", "heard", "best", "hour", "better", "during", "hundred", "five", "remember",
    "step", "early", "hold", "west", "ground", "interest", "reach", "fast", "verb", "sing",
    "listen", "six", "table", "travel", "less", "morning", "ten", "simple", "several", "vowel",
    "toward", "war", "lay", "against", "pattern", "slow", "center", "love", "person", "money",
    "serve", "appear", "road", "map", "rain", "rule", "govern", "pull", "cold", "notice",
    "voice", "unit", "power", "town", "fine", "certain", "fly", "fall", "lead", "cry", "dark",
    "machine", "note", "wait", "plan", "figure", "star", "box", "noun", "field", "rest",
    "correct", "able", "pound", "done", "beauty", "drive", "stood", "contain", "front",
    "teach", "week", "final", "gave", "green", "quick", "develop", "ocean", "warm", "free",
    "minute", "strong", "special", "mind", "behind", "clear", "tail", "produce", "fact",
    "street", "inch", "multiply", "nothing", "course", "stay", "wheel", "full", "force",
    "blue", "object", "decide", "surface", "deep", "moon", "island", "foot", "system", "busy",
    "test", "record", "boat", "common", "gold", "possible", "plane", "stead", "dry", "wonder",
    "laugh", "thousand", "ago", "ran", "check", "game", "shape", "equate", "miss", "brought",
    "heat", "snow", "tire", "bring", "yes", "distant", "fill", "east", "paint", "language",
    "among", "grand", "ball", "yet", "wave", "drop", "heart", "present", "heavy", "dance",
    "engine", "position", "arm", "wide", "sail", "material", "size", "vary", "settle",
    "speak", "weight", "general", "ice", "matter", "circle", "pair", "include", "divide",
    "syllable", "felt", "perhaps", "pick", "sudden", "count", "square", "reason", "length",
    "represent", "art", "subject", "region", "energy", "hunt", "probable", "bed", "brother",
    "egg", "ride", "cell", "believe", "fraction", "forest", "sit", "race", "window", "store",
    "summer", "train", "sleep", "prove", "lone", "leg", "exercise", "wall", "catch", "mount",
    "wish", "sky", "board", "joy", "winter", "sat", "written", "wild", "instrument", "kept",
    "glass", "grass", "cow", "job", "edge", "sign", "visit", "past", "soft", "fun", "bright",
    "gas", "weather", "month", "million", "bear", "finish", "happy", "hope", "flower",
    "clothe", "strange", "gone", "jump", "baby", "eight", "village", "meet", "root", "buy",
    "raise", "solve", "metal", "whether", "push", "seven", "paragraph", "third", "shall",
    "held", "hair", "describe", "cook", "floor", "either", "result", "burn", "hill", "safe",
    "cat", "century", "consider", "type", "law", "bit", "coast", "copy", "phrase", "silent",
    "tall", "sand", "soil", "roll", "temperature", "finger", "industry", "value", "fight",
    "lie", "beat", "excite", "natural", "view", "sense", "ear", "else", "quite", "broke",
    "case", "middle", "kill", "son", "lake", "moment", "scale", "loud", "spring", "observe",
    "child", "straight", "consonant", "nation", "dictionary", "milk", "speed", "method",
    "organ", "pay", "age", "section", "dress", "cloud", "surprise", "quiet", "stone", "tiny",
    "climb", "cool", "design", "poor", "lot", "experiment", "bottom", "key", "iron", "single",
    "stick", "flat", "twenty", "skin", "smile", "crease", "hole", "trade", "melody", "trip",
    "office", "receive", "row", "mouth", "exact", "symbol", "die", "least", "trouble",
    "shout", "except", "wrote", "seed", "tone", "join", "suggest", "clean", "break", "lady",
    "yard", "rise", "bad", "blow", "oil", "blood", "touch", "grew", "cent", "mix", "team",
    "wire", "cost", "lost", "brown", "wear", "garden", "equal", "sent", "choose", "fell",
    "fit", "flow", "fair", "bank", "collect", "save", "control", "decimal", "gentle", "woman",
    "captain", "practice", "separate", "difficult", "doctor", "please", "protect", "noon",
    "whose", "locate", "ring", "character", "insect", "caught", "period", "indicate",
    "radio", "spoke", "atom", "human", "history", "effect", "electric", "expect", "crop",
    "modern", "element", "hit", "student", "corner", "party", "supply", "bone", "rail",
    "imagine", "provide", "agree", "thus", "capital", "chair", "danger", "fruit", "rich",
    "thick", "soldier", "process", "operate", "guess", "necessary", "sharp", "wing", "create",
    "neighbour", "wash", "bat", "rather", "crowd", "corn", "compare", "poem", "string", "bell",
    "depend", "meat", "rub", "tube", "famous", "dollar", "stream", "fear", "sight", "thin",
    "triangle", "planet", "hurry", "chief", "colony", "clock", "mine", "tie", "enter", "major",
    "fresh", "search", "send", "yellow", "gun", "allow", "print", "dead", "spot", "desert",
    "suit", "current", "lift", "rose", "continue", "block", "chart", "hat", "sell", "success",
    "company", "subtract", "event", "particular", "deal", "swim", "term", "opposite", "wife",
    "shoe", "shoulder", "spread", "arrange", "camp", "invent", "cotton", "born", "determine",
    "quart", "nine", "truck", "noise", "level", "chance", "gather", "shop", "stretch",
    "throw", "shine", "property", "column", "molecule", "select", "wrong", "gray", "repeat",
    "require", "broad", "prepare", "salt", "nose", "plural", "anger", "claim", "continent",
    "oxygen", "sugar", "death", "pretty", "skill", "women", "season", "solution", "magnet",
    "silver", "thank", "branch", "match", "suffix", "especially", "fig", "afraid", "huge",
    "sister", "steel", "discuss", "forward", "similar", "guide", "experience", "score",
    "apple", "bought", "led", "pitch", "coat", "mass", "card", "band", "rope", "slip", "win",
    "dream", "evening", "condition", "feed", "tool", "total", "basic", "smell", "valley",
    "nor", "double", "seat", "arrive", "master", "track", "parent", "shore", "division",
    "sheet", "substance", "favour", "connect", "post", "spend", "chord", "fat", "glad",
    "original", "share", "station", "dad", "bread", "charge", "proper", "bar", "offer",
    "segment", "slave", "duck", "instant", "market", "degree", "populate", "chick", "dear",
    "enemy", "reply", "drink", "occur", "support", "speech", "nature", "range", "steam",
    "motion", "path", "liquid", "log", "meant", "quotient", "teeth", "shell", "neck"};
// Used as the bound for the first draw in pickWord, so every index drawn stays inside WORDS.
constexpr uint32_t WORD_COUNT = static_cast<uint32_t>(std::size(WORDS));

// Rank r is drawn with a chance of about 1/(r+1): a uniform pick over the
// square of a uniform pick leans hard towards the front.
std::string_view pickWord(Random& random) {
    // spread is 1 to WORD_COUNT.
    const uint32_t spread = 1 + random.below(WORD_COUNT);
    // narrow is 1 to spread, so small values come up far more often than large ones.
    const uint32_t narrow = 1 + random.below(spread);
    // The index is 0 to narrow-1. For example, spread 1 forces narrow 1 and index 0, which is
    // "the". spread 10 could give narrow 4, and then the index is one of 0 to 3.
    return WORDS[random.below(narrow)];
}

// Writes paragraphs of random sentences in lines of at most 72 columns, with CRLF line ends, then
// cuts the result to exactly size bytes. A size of 0 skips the loop and returns an empty vector.
std::vector<uint8_t> makeText(size_t size) {
    // A fixed seed on every call, so repeated calls yield identical text.
    Random random(0x5EED7E47ULL);
    std::string text;
    // The last sentence can run past size before the final resize. The extra room keeps that
    // overshoot from reallocating.
    text.reserve(size + 200);
    size_t column = 0;
    uint32_t sentencesLeft = 0;
    while (text.size() < size) {
        if (sentencesLeft == 0) {
            // A blank line (two CRLFs) separates paragraphs. None goes before the first, and each
            // paragraph starts at column 0.
            if (!text.empty()) text += "\r\n\r\n";
            column = 0;
            // Each paragraph has 2 to 8 sentences.
            sentencesLeft = 2 + random.below(7);
        }
        // Each sentence has 4 to 19 words.
        const uint32_t words = 4 + random.below(16);
        for (uint32_t w = 0; w < words; ++w) {
            std::string word(pickWord(random));
            // Capitalises the first letter by shifting it from lowercase to uppercase ASCII, for
            // example "the" to "The". This relies on the word starting with a lowercase letter, as
            // the entries of WORDS are written.
            if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            if (w + 1 == words) {
                // The last word ends a sentence: "?" with a chance of 1 in 8, otherwise ".".
                word += random.below(8) == 0 ? "?" : ".";
            } else if (random.below(9) == 0) {
                // Any other word takes a comma with a chance of 1 in 9. Punctuation is added
                // before the width check, so it counts toward the 72 columns.
                word += ",";
            }
            // Breaks the line when a space plus the word would pass column 72. For example, at
            // column 68 the word "there," needs 68+1+6 = 75, so a CRLF is written instead of a
            // space. A word at column 0 is never wrapped.
            if (column != 0 && column + 1 + word.size() > 72) {
                text += "\r\n";
                column = 0;
            } else if (column != 0) {
                // Consecutive sentences continue on the same line, separated by one space.
                text += ' ';
                ++column;
            }
            text += word;
            column += word.size();
        }
        --sentencesLeft;
    }
    // Cuts off the overshoot, possibly in the middle of a word or a CRLF.
    text.resize(size);
    return {text.begin(), text.end()};
}

// Binary mode, so the bytes come back exactly as stored, with no newline translation.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened throws runtime_error naming the path, rather than returning an
    // empty vector.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The stream buffer iterators read the whole file up to end of file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Concatenates copies of source until the result holds size bytes. The last copy is cut short when
// needed: a 300-byte source and a size of 700 give 300 + 300 + 100 bytes.
std::vector<uint8_t> repeatTo(std::vector<uint8_t> source, size_t size, const char* what) {
    // An empty source would make take 0 and the loop would never end, so it throws instead. This
    // check comes first, so it throws even when size is 0.
    if (source.empty()) throw std::runtime_error(std::string("no data for ") + what);
    std::vector<uint8_t> data;
    data.reserve(size);
    while (data.size() < size) {
        // The whole source is copied, or just the bytes still missing when fewer remain.
        const size_t take = std::min(source.size(), size - data.size());
        data.insert(data.end(), source.begin(), source.begin() + static_cast<ptrdiff_t>(take));
    }
    return data;
}

// Gathers every .h and .cpp file directly inside the listed folders of VELDORAX_SOURCE_DIR, joins
// them, and repeats the result up to size.
std::vector<uint8_t> makeSource(size_t size) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const char* folder : {"driver", "expanders", "console", "platform", "packer", "tests",
                               "fuzz", "bench"}) {
        const fs::path directory = fs::path(VELDORAX_SOURCE_DIR) / folder;
        // A folder that is absent is skipped rather than treated as an error.
        if (!fs::is_directory(directory)) continue;
        // directory_iterator does not descend into subfolders, so only the top level of each
        // folder is read.
        for (const auto& entry : fs::directory_iterator(directory)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
                files.push_back(entry.path());
            }
        }
    }
    // Directory order is unspecified, so sorting the full paths fixes the order of the bytes.
    // Folders therefore follow the alphabetical order of their paths, not the order of the list.
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> sources;
    for (const auto& file : files) {
        // readFile throws if any listed file cannot be opened.
        const std::vector<uint8_t> bytes = readFile(file);
        sources.insert(sources.end(), bytes.begin(), bytes.end());
    }
    // Finding no files at all leaves sources empty, and repeatTo then throws "no data for source".
    return repeatTo(std::move(sources), size, "source");
}

// Fills size bytes from the generator, eight bytes per next() call.
std::vector<uint8_t> makeRandom(size_t size) {
    Random random(0xD1CEULL);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t value = random.next();
        // The low byte of each value comes first. The last value is used only up to size: a size
        // of 10 takes two calls and keeps just 2 bytes of the second.
        for (size_t j = 0; j < 8 && i + j < size; ++j) data[i + j] = static_cast<uint8_t>(value >> (8 * j));
    }
    return data;
}

// Long runs of a few byte values, as in bitmaps and padded tables, now and
// then broken by a short stretch of mixed bytes; 0x90 among them.
std::vector<uint8_t> makeRuns(size_t size) {
    // Eight byte values, each picked with equal chance for a run.
    constexpr uint8_t PALETTE[] = {0x00, 0xFF, 0x20, 0x90, 0x41, 0x0F, 0x7E, 0xC3};
    // A fixed seed, so the same size always gives the same runs.
    Random random(0x2A2A2AULL);
    std::vector<uint8_t> data;
    // One pass of the loop adds at most 30 mixed bytes and a 2,019-byte run, so 4,096 extra bytes
    // cover the overshoot before the resize.
    data.reserve(size + 4096);
    while (data.size() < size) {
        // With a chance of 1 in 5, a stretch of 1 to 30 bytes comes before the run. Each byte is
        // the low byte of a fresh next().
        if (random.below(5) == 0) {
            const uint32_t mixed = 1 + random.below(30);
            for (uint32_t i = 0; i < mixed; ++i) data.push_back(static_cast<uint8_t>(random.next()));
        }
        const uint8_t value = PALETTE[random.below(std::size(PALETTE))];
        // Each run is 20 to 2,019 copies of the chosen value.
        data.insert(data.end(), 20 + random.below(2000), value);
    }
    // Cuts the last run to end at exactly size bytes.
    data.resize(size);
    return data;
}

}  // namespace

// These names label the benchmarks and name the files of vxbenchdata. dataKindNamed searches them,
// so each must be distinct.
std::string_view nameOf(DataKind kind) {
    switch (kind) {
        case DataKind::Text: return "text";
        case DataKind::Source: return "source";
        case DataKind::Binary: return "binary";
        case DataKind::Random: return "random";
        case DataKind::Runs: return "runs";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Exact, case-sensitive match against each kind's name in turn. For example, "text" gives Text,
// while "Text" or an unknown name gives nullopt.
std::optional<DataKind> dataKindNamed(std::string_view name) {
    for (const DataKind kind : ALL_DATA_KINDS) {
        if (nameOf(kind) == name) return kind;
    }
    return std::nullopt;
}

std::vector<uint8_t> makeBenchData(DataKind kind, size_t size) {
    switch (kind) {
        case DataKind::Text: return makeText(size);
        case DataKind::Source: return makeSource(size);
        // The stub is read from VELDORAX_STUB_PATH and repeated to size. A missing or empty stub
        // throws.
        case DataKind::Binary: return repeatTo(readFile(VELDORAX_STUB_PATH), size, "binary");
        case DataKind::Random: return makeRandom(size);
        case DataKind::Runs: return makeRuns(size);
    }
    // Reached only for a value outside the enumerators, and gives an empty vector.
    return {};
}

}  // namespace vx::bench

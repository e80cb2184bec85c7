/*
 * Holds the microphone catalogue as one table of rows, and gives each model class a constructor
 * that fills its Mic base from the row at a fixed index. Texts are UTF-8 literals and equaliser
 * points are optional frequency/gain/Q triples; Mic's row constructor converts them and loads the
 * pictures. allModels() makes one new instance of twenty of the classes, in table order, for
 * Mic::models() to filter. TRTamarind and TRWalnut have rows and constructors, but they are made
 * only where named directly.
 */
#include "mic_catalogue/mic_models.h"

#include "mic_catalogue/mic_model_row.h"

#include <array>
#include <cstddef>
#include <optional>

namespace OVMicPackage {

namespace {

// Short names so each row reads as a line of figures rather than of qualified names.
constexpr auto speech = MicCategory::speech;
constexpr auto music = MicCategory::music;
// Marks a band the model leaves unset. This differs from a point with gain 0, which is set but
// flat.
constexpr std::optional<MicProperties> none = std::nullopt;

// Builds one point: p(1500, 13.4, 0.8) is a 13.4 dB boost centred at 1500 Hz with Q 0.8. It is
// constexpr so the rows stay plain literals.
constexpr MicProperties p(double frequency, double gain, double q)
{
    return {frequency, gain, q};
}

// The catalogue, in the order of the model classes. Rows 14 and 18 are one model in two finishes and carry
// the same points; row 1 is the neutral reference and has none.
const std::array<MicModelRow, 22> kRows{{
    {"TR-Alder Classic",
     "TR-Alder",
     speech,
     1.0,
     "The reference voice of the catalogue: no colour added, nothing taken away.\n\n"
     "Choose it to hear a recording as it was captured, or as the starting point to compare the other models "
     "against.",
     "mic_alder",
     false,
     {none, none, none, none, none, none}},
    {"TR-Birch",
     "TR-Birch",
     speech,
     1.05,
     "A handheld stage voice with a strong forward lift in the upper mids.\n\n"
     "Words cut through a noisy room and quiet talkers become easy to follow; sibilants stay where they "
     "were.",
     "mic_birch",
     false,
     {p(1500, 0, 1.41), p(1500, 13.4, 0.8), none, none, none, p(4300, 0, 0.9)}},
    {"TR-Cypress",
     "TR-Cypress",
     speech,
     1.0,
     "A close, warm talk-back sound. The lowest rumble is trimmed while the chest of the voice is filled "
     "out.\n\n"
     "Good for a thin voice, a phone-like recording or a speaker who stands far from the microphone.",
     "mic_cypress",
     false,
     {p(30, -2.2, 1.41), p(150, 10, 0.8), none, none, none, p(5000, 0, 0.9)}},
    {"TR-Dogwood Vintage",
     "TR-Dogwood",
     speech,
     1.1,
     "A rounded broadcast voice from the age of the radio play: a touch of body in the low mids and a gentle "
     "presence rise.\n\n"
     "It flatters narration and interviews and keeps long listening sessions relaxed.",
     "mic_dogwood",
     false,
     {p(50, -2.2, 1.41), p(250, 3, 1.0), p(2000, 3.5, 0.8), none, none, p(9000, 0, 0.9)}},
    {"TR-Elm",
     "TR-Elm",
     speech,
     1.1,
     "A broad, soft bass lift over a wide band, with everything above left as it was.\n\n"
     "Adds weight to a small voice and takes the edge off a harsh room.",
     "mic_elm",
     false,
     {none, p(150, 7, 0.3), p(351, 0, 0.8), p(2890, 0, 0.8), p(7885, 0, 0.8), p(4500, 0, 0.71)}},
    {"TR-Fir",
     "TR-Fir",
     speech,
     1.0,
     "A clean desk voice: a little of the boxy low-mid range is taken out and the consonants are brought "
     "forward.\n\n"
     "Meetings, lectures and dictation become clearer without sounding bright.",
     "mic_fir",
     false,
     {p(100, 0, 0.78), p(350, -3, 0.8), p(3500, 4, 0.65), none, none, p(15000, 0, 0.71)}},
    {"TR-Ginkgo",
     "TR-Ginkgo",
     speech,
     1.0,
     "A ribbon-style voice: full in the low mids and smooth on top, with a hint of added air.\n\n"
     "A natural choice for storytelling and for voices that tire the ear.",
     "mic_ginkgo",
     false,
     {p(100, 0, 0.71), p(180, 4, 0.75), p(3000, 2, 0.8), none, none, p(8500, 0, 0.9)}},
    {"TR-Hazel",
     "TR-Hazel",
     speech,
     1.0,
     "A lively ribbon voice that clears the muddy middle and lifts the upper presence range.\n\n"
     "Speech gains definition at a distance, which helps in halls and classrooms.",
     "mic_hazel",
     false,
     {p(60, 0, 0.71), p(450, -3, 0.7), p(4500, 6, 1.0), none, none, none}},
    {"TR-Ironwood",
     "TR-Ironwood",
     speech,
     1.0,
     "A slim pencil capsule with an open top end and a slightly leaner middle.\n\n"
     "Quiet voices and soft consonants come out crisp; well suited to one-on-one conversation.",
     "mic_ironwood",
     false,
     {p(60, 0, 0.71), p(350, -3, 0.7), p(8000, 5, 0.9), none, none, none}},
    {"TR-Juniper",
     "TR-Juniper",
     speech,
     1.0,
     "The most sculpted voice of the catalogue: the boom is cut, the vowels and consonants are each given "
     "their own lift and a bright shelf adds sparkle.\n\n"
     "Use it when every word counts, as in a lecture recorded from the back row.",
     "mic_juniper",
     false,
     {p(70, -0.1, 0.78), p(230, -5, 0.6), p(500, 2, 1.0), p(3000, 5, 1.6), p(4700, -3, 0.8),
      p(11000, 4.6, 0.71)}},
    {"TR-Kauri Clip",
     "TR-Kauri",
     speech,
     1.0,
     "A clip-on lapel voice. The chest resonance of a body-worn capsule is tamed and the high end is given "
     "back.\n\n"
     "Sounds like a presenter's microphone: close, even and free of handling noise.",
     "mic_kauri",
     false,
     {p(300, 0, 0.71), p(1500, -3, 1.01), p(8000, 3, 1.0), none, none, p(9300, 0, 0.9)}},
    {"TR-Larch Horn",
     "TR-Larch",
     speech,
     1.0,
     "A loud-hailer voice with a narrow, honking middle and a touch of space around it.\n\n"
     "Made for fun and for effects: announcements, radio calls and old-time speakers.",
     "mic_larch",
     true,
     {p(450, 0, 1.41), p(2000, 9, 0.8), none, none, none, p(6000, 0, 1.41)}},
    {"TR-Maple",
     "TR-Maple",
     music,
     1.1,
     "A studio condenser with an even low end and a silky lift high in the range.\n\n"
     "Acoustic guitar, piano and vocals keep their body and gain a little shine.",
     "mic_maple",
     false,
     {p(150, 0, 0.71), p(6043, 3.9, 0.8), none, none, none, none}},
    {"TR-Nutmeg (Silver)",
     "TR-Nutmeg Silver",
     music,
     1.1,
     "A large-diaphragm condenser with a full bottom, a focused low-mid resonance and a forward upper "
     "middle.\n\n"
     "Vocals sit in front of a mix and solo instruments sound big. The silver finish sounds exactly like the "
     "gold one.",
     "mic_nutmeg_silver",
     false,
     {p(50, 0, 0.71), p(115, 4.2, 1.5), p(350, 3.5, 6.5), p(4000, 2, 1.3), none, p(8000, 0, 0.71)}},
    {"TR-Olive",
     "TR-Olive",
     music,
     1.2,
     "A tube-style condenser: a little warmth in the bass, a deep dip where instruments sound nasal and a "
     "bright presence peak.\n\n"
     "Brings strings, brass and choirs forward without harshness.",
     "mic_olive",
     false,
     {none, p(150, 2.9, 1.5), p(2000, -8, 1.13), p(3500, 5, 0.8), none, p(14000, 0, 0.9)}},
    {"TR-Poplar",
     "TR-Poplar",
     music,
     1.1,
     "A modern condenser that scoops the middle and lifts the edge above it.\n\n"
     "Drums, amplified guitar and rhythmic music sound tight and defined.",
     "mic_poplar",
     false,
     {p(90, 0, 0.71), p(2000, -6, 1.13), p(3512, 3.2, 0.8), none, none, p(11000, 0, 0.9)}},
    {"TR-Quince",
     "TR-Quince",
     music,
     1.1,
     "An all-round condenser: the lowest rumble trimmed, a little warmth and a clear top.\n\n"
     "A safe first choice for singing, rehearsals and live music in a small room.",
     "mic_quince",
     false,
     {p(50, -2.2, 1.41), p(250, 2, 1.0), p(5000, 4, 0.8), none, none, p(11000, 0, 0.9)}},
    {"TR-Nutmeg (Gold)",
     "TR-Nutmeg Gold",
     music,
     1.1,
     "A large-diaphragm condenser with a full bottom, a focused low-mid resonance and a forward upper "
     "middle.\n\n"
     "Vocals sit in front of a mix and solo instruments sound big. The gold finish sounds exactly like the "
     "silver one.",
     "mic_nutmeg_gold",
     false,
     {p(50, 0, 0.71), p(115, 4.2, 1.5), p(350, 3.5, 6.5), p(4000, 2, 1.3), none, p(8000, 0, 0.71)}},
    {"TR-Rowan",
     "TR-Rowan",
     music,
     1.3,
     "A dark, soft condenser that takes a wide band out of the low middle.\n\n"
     "Loud sources such as brass, drums and amplifiers stay round and never boxy.",
     "mic_rowan",
     false,
     {p(80, -2.2, 1.41), p(450, -5, 0.4), p(2000, 0, 0.8), none, none, p(10000, 0, 0.9)}},
    {"TR-Spruce",
     "TR-Spruce",
     music,
     1.2,
     "A punchy condenser with a low thump, a clean middle and a lifted attack.\n\n"
     "Bass instruments, percussion and rhythm guitar gain drive and clarity.",
     "mic_spruce",
     false,
     {p(50, 0, 0.9), p(50, 3, 0.8), p(350, -5, 0.61), p(2500, 3, 0.8), none, none}},
    {"TR-Tamarind",
     "TR-Tamarind",
     speech,
     1.0,
     "A plain handheld voice with flat shelves at both ends.\n\n"
     "It changes nothing by itself and is a base to build a voice of your own on.",
     "mic_tamarind",
     false,
     {p(140, 0, 0.71), none, none, none, none, p(9300, 0, 0.9)}},
    {"TR-Walnut",
     "TR-Walnut",
     speech,
     1.0,
     "A pencil voice that clears the low middle and lifts the consonants.\n\n"
     "Speech reads well on small speakers and in busy places.",
     "mic_walnut",
     false,
     {p(150, 0, 0.71), p(350, -4, 0.8), p(5000, 5, 0.65), none, none, none}},
}};

} // namespace

// Each constructor picks its row by position, so the index must match the class's place in kRows.
// Inserting or removing a row shifts every later model onto the wrong data. TRAlder's row has no
// points and a gain factor of 1.0, so it leaves a signal unchanged.
TRAlder::TRAlder() : Mic(kRows[0]) {}
// Both shelves carry 0 dB, so only the 13.4 dB peak at 1500 Hz shapes the sound. The gain factor
// 1.05 is about +0.4 dB.
TRBirch::TRBirch() : Mic(kRows[1]) {}
TRCypress::TRCypress() : Mic(kRows[2]) {}
TRDogwood::TRDogwood() : Mic(kRows[3]) {}
// No low shelf. The single 7 dB peak at 150 Hz with Q 0.3 is very wide, and the other three peaks
// and the high shelf are flat.
TRElm::TRElm() : Mic(kRows[4]) {}
TRFir::TRFir() : Mic(kRows[5]) {}
TRGinkgo::TRGinkgo() : Mic(kRows[6]) {}
TRHazel::TRHazel() : Mic(kRows[7]) {}
TRIronwood::TRIronwood() : Mic(kRows[8]) {}
// The only row that sets all six points, cutting and boosting in turn from 70 Hz up to an 11 kHz
// shelf.
TRJuniper::TRJuniper() : Mic(kRows[9]) {}
TRKauri::TRKauri() : Mic(kRows[10]) {}
// The only row with hasReverb set.
TRLarch::TRLarch() : Mic(kRows[11]) {}
TRMaple::TRMaple() : Mic(kRows[12]) {}
// Index 13. Its points match index 17 (TRNutmegGold) exactly; only names, text and pictures
// differ.
TRNutmegSilver::TRNutmegSilver() : Mic(kRows[13]) {}
TROlive::TROlive() : Mic(kRows[14]) {}
TRPoplar::TRPoplar() : Mic(kRows[15]) {}
TRQuince::TRQuince() : Mic(kRows[16]) {}
// Index 17, the gold twin of index 13.
TRNutmegGold::TRNutmegGold() : Mic(kRows[17]) {}
// The largest gain factor in the table: 1.3, about +2.3 dB.
TRRowan::TRRowan() : Mic(kRows[18]) {}
// The low shelf and the first peak both sit at 50 Hz. The shelf is flat (0 dB), so the 3 dB peak
// alone gives the low thump.
TRSpruce::TRSpruce() : Mic(kRows[19]) {}
// Both shelves are flat and no peaks are set, so the sound is unchanged apart from which fields
// are filled. Indices 20 and 21 are never reached through allModels().
TRTamarind::TRTamarind() : Mic(kRows[20]) {}
TRWalnut::TRWalnut() : Mic(kRows[21]) {}

std::vector<std::unique_ptr<Mic>> Mic::allModels()
{
    std::vector<std::unique_ptr<Mic>> list;
    // Twenty slots for the twenty push_backs below, so the vector never reallocates while it is
    // filled.
    list.reserve(20);
    // The order here is the order callers see, and Mic::models() keeps it. It follows kRows from
    // index 0 to 19.
    list.push_back(std::make_unique<TRAlder>());
    list.push_back(std::make_unique<TRBirch>());
    list.push_back(std::make_unique<TRCypress>());
    list.push_back(std::make_unique<TRDogwood>());
    list.push_back(std::make_unique<TRElm>());
    list.push_back(std::make_unique<TRFir>());
    list.push_back(std::make_unique<TRGinkgo>());
    list.push_back(std::make_unique<TRHazel>());
    list.push_back(std::make_unique<TRIronwood>());
    list.push_back(std::make_unique<TRJuniper>());
    list.push_back(std::make_unique<TRKauri>());
    list.push_back(std::make_unique<TRLarch>());
    list.push_back(std::make_unique<TRMaple>());
    list.push_back(std::make_unique<TRNutmegSilver>());
    list.push_back(std::make_unique<TROlive>());
    list.push_back(std::make_unique<TRPoplar>());
    list.push_back(std::make_unique<TRQuince>());
    list.push_back(std::make_unique<TRNutmegGold>());
    list.push_back(std::make_unique<TRRowan>());
    list.push_back(std::make_unique<TRSpruce>());
    return list;
}

} // namespace OVMicPackage

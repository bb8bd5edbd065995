/*
 * Checks the mouse pointer and the bring-up of display and input on a headless machine, by reading
 * its video memory. The pointer tests hold a text drawing against the packed image runs and
 * against the screen after drawing, erasing, moving and hiding. The start-up tests first undo what
 * their base fixture set up, then run start_display_and_input and turn the FatalError it may throw
 * into a number, so that each cause of failure has its own expected code. Pointer state, font
 * state and the machine behind pc are global, so the order of calls within a test matters.
 */
#include "frame/fatal_error.h"
#include "support/display_pcx.h"
#include "text_input/text_input_support.h"

namespace {

// The pointer as the program's documentation draws it: '.' transparent, A 228, B 230, D 231,
// E 232, F 233, G 234, H 235, I 236, J 237, K 238.
const char* const POINTER_DRAWING[32] = {
    "............BKB.......................", "........KBBBBBBBBBB...................",
    ".......KBBBBKBBBBBBB..................", "......KKKKBBBBBKBBBBB.................",
    "......EKKKKBKBBBKBBBDDDDDDD...........", "......EKKKKKKKBKBKBDKKKKKKKDD.........",
    ".....EEEKKKKBKKBDDDKKKKKKKKKKD........", ".....EEEKKKKKDDKKKKKKEKKEKKKKD........",
    ".....EEEKDDDEKKEKKEKEKKEKKKEK..F......", ".....EEEEEEEEEEEEEEEEEEEEEE....FFFFFFF",
    ".....GGFFGGAHHFFGAHHFFF.......FFGFF...", ".....GGGFFAHAIHFAHAIHFF......FFFFGF...",
    ".....GGGFFAHHIHFAHHIHFF....FFFFGFF....", ".....GGGFFAAHHAFAAHHAFFFFFFFFGG.......",
    "......GGFFFAAAGFFAAAFFFFFFFGG.........", "......GGFFFFFGFFFFFFFFGFGGG...........",
    "......GGFFFIFFGGFFIFFFGG..............", ".......GGFFFIFFFFIFFF.................",
    "........GGFFFIIIIFFF..................", ".........GGFFFFFFFFGF.................",
    ".........GFGGFFFFGGFF.................", ".........GFFF....GFFF.................",
    ".........GFFF....GFFF.................", ".......AAAAAA....AAAAA................",
    ".......KKAAKK....KKAAK................", ".......KKAAKK....KKAAK................",
    ".......KKJAKK....KKAJJA...............", "....AAJJAAJAA....AAJAJKKA.............",
    "..KKKJAAJKKAA....AKKJAAJKKKA..........", ".AAAJAAKKAKAA....AKAKKJAAJJAA.........",
    "AAAAAJJAKAKKA....KKAKAJJJAAAA.........", "AAAAAAAAKKAK......AKKAAAAAAAA.........",
};

// The place of the letter in the string picks the entry at the same place in the array, so both
// must keep the same order and length: 'D' is at 2 and gives 231. A letter not listed, such as
// '.', gives 0, which callers take as no ink.
int drawing_index(char c) {
    const std::string letters = "ABDEFGHIJK";
    const int entries[] = {228, 230, 231, 232, 233, 234, 235, 236, 237, 238};
    size_t at = letters.find(c);
    return at == std::string::npos ? 0 : entries[at];
}

// The values stay within 0 to 199, below the pointer's lowest entry 228, so a background pixel
// can't pass for ink. Neighbours differ too: bytes 15 and 16 hold 195 and 8.
void fill_pattern() {
    for (int i = 0; i < SCREEN_BYTES; ++i) pc->video[i] = static_cast<uint8_t>(i * 13 % 200);
}

// Every pixel of the 38 x 32 block at kit (x, y): the drawing where it has ink, else the
// screen as it was.
void expect_pointer_at(int x, int y, const std::vector<uint8_t>& before) {
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 38; ++c) {
            // Kit y counts upwards from the bottom row, while the drawing's rows go down. For y
            // 100 the first row is screen row 99, and at x 160 it starts at byte 99 * 320 + 160 =
            // 31840.
            int at = (199 - y + r) * 320 + x + c;
            int ink = drawing_index(POINTER_DRAWING[r][c]);
            ASSERT_EQ(pc->video[at], ink ? ink : before[at]) << "row " << r << " column " << c;
        }
}

using PointerTest = TextInputTest;

TEST_F(PointerTest, RunsCoverTheDrawingRowByRow) {
    // Decode the runs by their own format, independently of draw_pointer.
    std::vector<int> picture(38 * 32, 0);
    int at = 0, pen = 0, runs = 0;
    // Each run is a 16-bit skip, a 16-bit count, both low byte first, then that many pixels. The
    // skip starts where the last run ended, on a screen 320 wide: the first row's run ends at 15
    // and the next row starts at 320 + 8, so its skip is 313.
    while (at < pointer_image_bytes) {
        pen += pointer_image[at] | (pointer_image[at + 1] << 8);
        int count = pointer_image[at + 2] | (pointer_image[at + 3] << 8);
        at += 4;
        ASSERT_GT(count, 0);
        for (int k = 0; k < count; ++k, ++pen) {
            // A run that strayed past column 37 would land in the next row of the 38-wide picture.
            ASSERT_LT(pen % 320, 38);
            picture[pen / 320 * 38 + pen % 320] = pointer_image[at++];
        }
        ++runs;
    }
    // One run for each unbroken stretch of ink: 16 rows of the drawing have one and 16 have two,
    // 16 + 32 = 48.
    EXPECT_EQ(runs, 48);
    EXPECT_EQ(at, pointer_image_bytes);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 38; ++c)
            ASSERT_EQ(picture[r * 38 + c], drawing_index(POINTER_DRAWING[r][c])) << r << "," << c;
    // The hand's tip and the point just above it, where clicks take effect.
    EXPECT_NE(picture[9 * 38 + 37], 0);
    EXPECT_EQ(picture[8 * 38 + 37], 0);
}

TEST_F(PointerTest, DrawSavesAndEraseRestores) {
    fill_pattern();
    std::vector<uint8_t> before = screen();
    draw_pointer(160, 100);
    expect_pointer_at(160, 100, before);
    shot("pointer_160_100");
    // If the second draw saved the screen again, it would take the pointer itself for background,
    // and the erase below would leave it standing.
    std::vector<uint8_t> drawn = screen();
    draw_pointer(10, 50);  // already drawn: nothing
    EXPECT_EQ(screen(), drawn);
    erase_pointer();
    EXPECT_EQ(screen(), before);
    erase_pointer();  // not drawn: nothing
    EXPECT_EQ(screen(), before);
    // Two hook calls in a row: the first draws, the second erases.
    pointer_hook(160, 100);
    expect_pointer_at(160, 100, before);
    pointer_hook(160, 100);
    EXPECT_EQ(screen(), before);

    // At the limits the picture ends in the last rows and columns and stays on the screen.
    draw_pointer(281, 32);
    // The last column is 281 + 37 = 318 and the last row 199 - 32 + 31 = 198, both inside the 320
    // x 200 screen.
    expect_pointer_at(281, 32, before);
    erase_pointer();
    EXPECT_EQ(screen(), before);
}

TEST_F(PointerTest, HookTogglesAndTheLayerMovesThePointer) {
    fill_pattern();
    std::vector<uint8_t> before = screen();
    pointer_enable();
    pointer_show();  // first hook call draws
    expect_pointer_at(160, 100, before);
    pointer_show();  // drawn already: the layer does not call the hook
    expect_pointer_at(160, 100, before);
    script("move 100 100\nwait 5\nmove 1000 -1000\nwait 5\n");
    int16_t x, y;
    uint16_t buttons;
    // The scripted point is where clicks take effect, but read_mouse gives the picture's corner,
    // 37 to the left and 8 higher: 100, 100 becomes 63, 108.
    read_mouse(x, y, buttons);
    EXPECT_EQ(x, 100 - 37);
    EXPECT_EQ(y, 108);
    expect_pointer_at(63, 108, before);
    // The further reads let the script get past its wait to the second move. That one lies far
    // outside, so the corner stops at the fixture's limits, 281 and 32.
    for (int i = 0; i < 6; ++i) read_mouse(x, y, buttons);
    EXPECT_EQ(x, 281);
    EXPECT_EQ(y, 32);
    expect_pointer_at(281, 32, before);
    // The way back from corner to click point: 281 + 37 = 318 and 32 - 8 = 24.
    read_hot_spot(x, y, buttons);
    EXPECT_EQ(x, 318);
    EXPECT_EQ(y, 24);
    pointer_enable();  // count 2: disabling once leaves it drawn
    pointer_disable();
    expect_pointer_at(281, 32, before);
    pointer_disable();  // count 0: erased
    EXPECT_EQ(screen(), before);
    pointer_show();  // count 0: nothing
    EXPECT_EQ(screen(), before);
}

// A machine whose display cannot be opened.
class NoDisplayMachine : public HeadlessMachine {
public:
    using HeadlessMachine::HeadlessMachine;

protected:
    // The reason given here must reach the error output, where the last test looks for it.
    bool open_display(std::string& why) override {
        why = "no display here";
        return false;
    }
};

class StartupTest : public TextInputTest {
public:
    // The base fixture leaves graphics on and fonts loaded. Both are undone here, so that whatever
    // the tests find afterwards is the work of start-up; text mode also shows whether a failure
    // came before the screen changed.
    void SetUp() override {
        TextInputTest::SetUp();
        close_graphics();
        pc->set_video_mode(VIDEO_MODE_TEXT);
        release_fonts();
        write_resource("TITLE.PCX", make_pcx(std::vector<uint8_t>(320 * 200, 7), 320, 200,
                                             dac_exact_palette(3)));
        script("wait 100000");  // fades take their time
    }
    // Graphics are closed first because the base's TearDown destroys the machine.
    void TearDown() override {
        close_graphics();
        TextInputTest::TearDown();
    }

    void release_fonts() {
        for (Font** font : {&font_state.small, &font_state.keyboard, &font_state.big}) {
            release_font(*font);
            *font = nullptr;
        }
    }

    // Gives the code of the FatalError, or -1 if start-up went through. The fonts are released
    // first, so a test can call this several times.
    int16_t start_code() {
        release_fonts();
        try {
            start_display_and_input();
        } catch (const FatalError& e) {
            return e.code;
        }
        return -1;
    }
};

TEST_F(StartupTest, BringsUpScreenTitlePointerAndFonts) {
    EXPECT_EQ(start_code(), -1);
    EXPECT_EQ(pc->video_mode(), VIDEO_MODE_VGA);
    EXPECT_EQ(pixel(5, 5), 7);  // the title picture
    ASSERT_NE(font_state.big, nullptr);
    ASSERT_NE(font_state.small, nullptr);
    ASSERT_NE(font_state.keyboard, nullptr);
    EXPECT_EQ(font_state.current, font_state.big);
    EXPECT_EQ(line_height(), 10);

    std::vector<uint8_t> before = screen();
    pointer_enable();
    pointer_show();
    expect_pointer_at(160, 100, before);
    shot("title_and_pointer");
}

TEST_F(StartupTest, EachFailureStopsWithItsCode) {
    EXPECT_EQ(start_code(), -1);
    close_graphics();

    pc->set_mouse_missing();
    EXPECT_EQ(start_code(), 7);
    EXPECT_EQ(pc->video_mode(), VIDEO_MODE_TEXT);  // before the screen changed
}

TEST_F(StartupTest, MissingTitleIs18AndMissingFontIs9) {
    fs::remove(dir / "TITLE.PCX");
    // The resource list is kept between calls, so a file removed behind its back needs a new scan;
    // write_resource does its own.
    scan_resource_directory();
    EXPECT_EQ(start_code(), 18);
    EXPECT_EQ(pc->video_mode(), VIDEO_MODE_VGA);  // the screen was up before the title
    close_graphics();

    write_resource("TITLE.PCX",
                   make_pcx(std::vector<uint8_t>(320 * 200, 7), 320, 200, dac_exact_palette(3)));
    fs::remove(dir / "SWKB.PLF");
    scan_resource_directory();
    EXPECT_EQ(start_code(), 9);
    close_graphics();

    // The false spoils the first byte of the file (0x46 for 0x66): a font that is there but not
    // accepted has another code than a missing one.
    write_resource("SWKB.PLF", test_font::make_plf({7, 9, 256, false}));
    EXPECT_EQ(start_code(), 10);
}

TEST(StartupDisplay, NoDisplayIsError6WithTheReasonAndAHint) {
    HeadlessOptions options;
    options.has_script = true;
    NoDisplayMachine machine(options);
    MachineInUse in_use(machine);
    machine.append_script(parse_script("wait 1000"));
    close_graphics();
    testing::internal::CaptureStderr();
    // Stays -1 if nothing is thrown, which the check for 6 then reports.
    int16_t code = -1;
    try {
        start_display_and_input();
    } catch (const FatalError& e) {
        code = e.code;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 6);
    EXPECT_NE(err.find("no display here"), std::string::npos) << err;
    EXPECT_NE(err.find("PARLASO_VIDEO=headless"), std::string::npos) << err;
    close_graphics();
}

}  // namespace

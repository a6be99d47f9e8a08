// The planted game's road to saving: the play screen's world results, by
// which a won level leaves play for the results screen, and what that
// screen and the save screen read of the image.
#include "game/planted_game.h"
#include "support/startup_image.h"

namespace vavodo_game_test {

namespace {

// The play update's world results 1 to 6: next level, restart (twice),
// nothing, end of play, level 13; addresses inside the update, rising in
// that order.
constexpr uint32_t kWorldResultCases = 0x0007CAB8;
constexpr uint32_t kWorldResultCase[6] = {0x0007C700, 0x0007C760, 0x0007C760, 0x0007C770, 0x0007C780, 0x0007C790};

// The results screen's tally: steps 1 to 14 by their cases (the start, the
// four categories' counts with the headers between them, the rank, the
// closing texts, then nothing), each step an eighth of a second, the
// fifteenth the table's end mark; the rank's text once shown lets the pad
// past the tally.
constexpr uint32_t kTallyCases = 0x00072E84, kTallySteps = 0x001A3F0C, kTallyStepBytes = 16;
constexpr uint32_t kTallyCase[14] = {0x00072392, 0x000724ED, 0x0007261A, 0x000726FD, 0x000727F3,
                                     0x000728AA, 0x000729F1, 0x00072AA8, 0x00072C92, 0x00072D76,
                                     0x00072E01, 0x00072E01, 0x00072E01, 0x00072E01};
constexpr float kTallyStepSeconds = 0.125f, kTallyEnd = -1.0f;
// The results screen's fade speed (per second).
constexpr uint32_t kResultsFadeSpeed = 0x00173C20;

// The save screen: the handler of its states 1 to 13 (the memory-unit
// question, its preparation and recheck, the save and what follows it, the
// busy wait of state 11, which its enter sets; the others acknowledge a
// message), its question cases in their code's order (states 0, 1, 2, 6,
// 7, 8, 13; state 12's the last case; the rest change nothing), its fade
// speed, a busy state's least time, the cursor's first row and row step.
constexpr uint32_t kSaveHandlers = 0x0007E4C0, kSaveQuestionCases = 0x0007D2EC;
constexpr uint32_t kAck = 0x7D9A0, kQuestion = 0x7DA35, kPrepare = 0x7DB5E, kRecheck = 0x7DB86, kSave = 0x7DBEA,
                   kSaved = 0x7DC5D, kBusyWait = 0x7DD8B;
constexpr uint32_t kSaveHandler[13] = {kAck, kQuestion, kPrepare, kRecheck, kAck,      kAck, kAck,
                                       kAck, kSave,     kSaved,   kBusyWait, kAck, kAck};
constexpr uint32_t kQuestionCasesFrom = 0x0007D100, kQuestionCaseStep = 0x20, kNoQuestionCase = 0x0007D2E0;
constexpr uint32_t kLastQuestionCase = 0x0007D2C3;
constexpr uint32_t kQuestionStates[7] = {0, 1, 2, 6, 7, 8, 13};
constexpr uint32_t kSaveFadeSpeed = 0x00174008, kBusySeconds = 0x00174018;
constexpr uint32_t kCursorFirstRow = 0x00173E90, kCursorRowStep = 0x00174014;
// The save file's name (the save screen's and the file loader's), the
// word naming it, the picture's name and the text that makes a name
// distinct; the loader's copied word.
constexpr uint32_t kSaveName = 0x00173EB8, kSaveNameWord = 0x001B0930, kSaveFileName = 0x0017D6D8;
constexpr uint32_t kPictureName = 0x00184120, kDistinctName = 0x0017D6E8, kLoaderWord = 0x0017D6B8;
constexpr char kSaveFile[] = "SaveGame.dat";
// The system library's saved-game texts: the metadata file's name, the
// name's key, the search pattern, the line end, the metadata's kind line,
// its two line formats and the prefix of absolute paths.
constexpr uint32_t kMetadataFile = 0x00184DAC, kNameKey = 0x00184E14, kSearchPattern = 0x00184E34;
constexpr uint32_t kLineEnd = 0x00184E64, kKindLine = 0x00184E6C, kLineFormat = 0x00184E8C;
constexpr uint32_t kSignedLineFormat = 0x00184EAC, kAbsolutePrefix = 0x00184ED4;
// The save screen's area package is the front end's (named at 0x001B0938).
constexpr uint32_t kSaveAreaWord = 0x001B092C, kFrontEndPackageWord = 0x001B0938;

// The load-game screen: its states 1 to 6 (the messages acknowledged, the
// read of the saved games after its countdown, the file's opening) and
// its messages of states 1 to 4, its fade speed, the countdown before a
// new read, the rows' step (the first row the save screen's), its area
// package the front end's.
constexpr uint32_t kLoadStateCases = 0x00078DB0, kLoadMessageCases = 0x00078284;
constexpr uint32_t kLoadStateCase[6] = {0x00078822, 0x00078822, 0x00078822, 0x00078822, 0x000788A8, 0x00078839};
constexpr uint32_t kLoadMessageCase[4] = {0x000781F7, 0x00078219, 0x0007823C, 0x0007825F};
constexpr uint32_t kLoadFadeSpeed = 0x00173E70, kLoadCountdown = 0x00173E80, kLoadRowStep = 0x00173E7C;
constexpr uint32_t kLoadAreaWord = 0x001AC914;

}  // namespace

void PlantedGame::plant_saving() {
    for (uint32_t r = 0; r < 6; r++) plant(kWorldResultCases + 4 * r, kWorldResultCase[r]);
    open_data_.push_back("the play update's world result cases at 0x0007CAB8: addresses inside the update");
    for (uint32_t k = 0; k < 14; k++) {
        plant(kTallyCases + 4 * k, kTallyCase[k]);
        plant_float(kTallySteps + kTallyStepBytes * k, kTallyStepSeconds);
    }
    plant_float(kTallySteps + kTallyStepBytes * 14, kTallyEnd);
    plant_float(kResultsFadeSpeed, 5.5f);
    for (uint32_t k = 0; k < 13; k++) plant(kSaveHandlers + 4 * k, kSaveHandler[k]);
    for (uint32_t k = 0; k < 14; k++) plant(kSaveQuestionCases + 4 * k, kNoQuestionCase);
    for (uint32_t k = 0; k < 7; k++)
        plant(kSaveQuestionCases + 4 * kQuestionStates[k], kQuestionCasesFrom + kQuestionCaseStep * k);
    plant(kSaveQuestionCases + 4 * 12, kLastQuestionCase);
    plant_float(kSaveFadeSpeed, 6.5f);
    plant_float(kBusySeconds, 0.375f);
    plant_float(kCursorFirstRow, 101.5f);
    plant_float(kCursorRowStep, 17.25f);
    vavodo_test::ImageTexts texts(image_);
    texts.bytes(kSaveName, kSaveFile);
    plant(kSaveNameWord, kSaveName);
    texts.bytes(kSaveFileName, kSaveFile);
    texts.bytes(kPictureName, "SaveImage.xbx");
    texts.wide(kDistinctName, u" 2");
    plant(kLoaderWord, 0x11);
    plant(kSaveAreaWord, word(kFrontEndPackageWord));
    texts.bytes(kMetadataFile, "\\SaveMeta.xbx");
    texts.wide(kNameKey, u"Name");
    texts.bytes(kSearchPattern, "*");
    texts.wide(kLineEnd, u"\r\n");
    texts.wide(kKindLine, u"Kind=2\r\n");
    texts.wide(kLineFormat, u"%c%s%c%s%s%s");
    texts.wide(kSignedLineFormat, u"%c%s%c%s%sSig\r\n%s");
    texts.bytes(kAbsolutePrefix, "\\??\\");
    open_data_.push_back("the save screen: its state handlers at 0x0007E4C0 (state 11 the busy wait, 9 the save, 10 "
                         "after it, 2 the question, 3 the preparation, 4 the recheck, the others acknowledge), its "
                         "question cases at 0x0007D2EC, fade speed 6.5 per second (0x00174008), busy time 0.375 s "
                         "(0x00174018), cursor rows from 101.5 by 17.25 (0x00173E90, 0x00174014); the save file "
                         "\"SaveGame.dat\" (0x00173EB8, 0x0017D6D8), the picture \"SaveImage.xbx\" (0x00184120), "
                         "\" 2\" (0x0017D6E8), the loader word 0x11 (0x0017D6B8); its area package the front end's "
                         "(0x001B092C); the system library's saved-game texts at 0x00184DAC to 0x00184ED4");
    for (uint32_t k = 0; k < 6; k++) plant(kLoadStateCases + 4 * k, kLoadStateCase[k]);
    for (uint32_t k = 0; k < 4; k++) plant(kLoadMessageCases + 4 * k, kLoadMessageCase[k]);
    plant_float(kLoadFadeSpeed, 6.5f);
    plant_float(kLoadCountdown, 0.625f);
    plant_float(kLoadRowStep, 19.5f);
    plant(kLoadAreaWord, word(kFrontEndPackageWord));
    open_data_.push_back("the load-game screen: its state cases at 0x00078DB0 (states 1 to 4 acknowledge, 5 reads "
                         "the saved games, 6 opens the file), its message cases at 0x00078284, fade speed 6.5 per "
                         "second (0x00173E70), countdown 0.625 s (0x00173E80), row step 19.5 (0x00173E7C), its area "
                         "package the front end's (0x001AC914)");
    open_data_.push_back("the results screen's tally: the step cases at 0x00072E84 in the order start, count, "
                         "header, count, header, count, header, count, rank, closing texts, nothing; each step "
                         "0.125 s (0x001A3F0C), the fifteenth the end mark; its fade speed 5.5 per second (0x00173C20)");
}

}  // namespace vavodo_game_test

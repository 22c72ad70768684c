// The title windows (story, content rating, characters, "Play" and
// "Continue"), the options window and the way to play again on the win screen.
#include <stdio.h>
#include <string.h>

#include "imgui.h"

#include "audio/audio.h"
#include "game/sim/game.h"
#include "game/sim/run.h"
#include "game/ui/messages.h"
#include "game/ui/panels.h"
#include "game/ui/settings.h"
#include "game/ui/ui.h"
#include "game/view/loading.h"
#include "game/view/view.h"
#include "levels/levels.h"
#include "plat/plat.h"

// ---- Windows ----------------------------------------------------------------------

static const char* const storyFirst =
    "Long ago, three witches brewed in peace at the heart of Brewfen,\n"
    "a misty marsh of reeds, pools and will-o'-the-wisps.\n"
    "One moonless night a ghostly curse rose from the water and\n"
    "sealed each of them inside a glowing rune.";
static const char* const storySecond =
    "Now the fen's restless spirits march along the old path.\n"
    "Hold them back with your magic: every wave you clear breaks\n"
    "a piece of the curse, until the witch you chose is free.";

static const char* const ratingTitle = "Content notice: 18+";
static const char* const ratingNotice =
    "This game contains a flashing red light, a loud sudden scream\n"
    "and spooky ghosts. It is meant for players aged 18 and over.";
static const char* const characterHeading = "Choose the witch you will set free:";

const char* const characterNames[rewardCharacterCount] = {
    "Mirabel Moonbrew",
    "Hazel Croakwood",
    "Vesper Nightwick",
};

// "I'm not over 18": the jump scare, for the rest of the run.
static void refuseContent() {
    game->refused = true;
    playGameSound(soundJumpscare);
}

// Kept at once: a crash after the answer does not ask again.
static void rememberAgeAnswer(int32_t answer) {
    if (settings.ageAnswer == answer) return;
    settings.ageAnswer = answer;
    keepSettings();
}

void drawTitleWindows() {
    if (game->playing || game->refused) return;
    if (!view->musicChannel && mixer && gameSound(soundMusic)) {
        view->musicChannel = playSound(gameSound(soundMusic), true);
        if (view->musicChannel) {
            view->musicChannel->volume = settings.musicVolume;
            view->musicChannel->group = soundGroupMusic;
        }
    }
    // A remembered answer does what pressing it did, without asking.
    if (startAgeAnswer == ageNotOver18) {
        refuseContent();
        return;
    }
    if (startAgeAnswer == ageOver18) game->ageConfirmed = true;

    ImGui::SetNextWindowPos(ImVec2(420, 550), ImGuiCond_Once, ImVec2(0, 0));
    ImGui::Begin("Story", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::Text("%s", storyFirst);
    ImGui::Separator();
    ImGui::Text("%s", storySecond);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(470, 420), ImGuiCond_Once, ImVec2(0, 0));
    ImGui::Begin(ratingTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    bool asking = startAgeAnswer == ageUnanswered;
    if (asking) {
        ImGui::Text("%s", ratingNotice);
        if (ImGui::Button("I'm over 18", ImVec2(0, 0))) {
            game->ageConfirmed = true;
            rememberAgeAnswer(ageOver18);
        }
        ImGui::SameLine(0, -1);
        if (ImGui::Button("I'm not over 18", ImVec2(0, 0))) {
            rememberAgeAnswer(ageNotOver18);
            refuseContent();
        }
    }
    if (game->ageConfirmed) {
        if (asking) ImGui::Separator();
        ImGui::Text("%s", characterHeading);
        for (int32_t c = 0; c < rewardCharacterCount; c++) {
            ImGui::RadioButton(characterNames[c], &game->character, c);
        }
        if (ImGui::Button("Play", ImVec2(200, 30))) startPlay();
        drawContinueButton();
        drawDifficultyChoice();
        // The answer came from the settings: the way to be asked again.
        if (!asking && !game->playing && ImGui::Button("Ask the age question again")) {
            startAgeAnswer = ageUnanswered;
            rememberAgeAnswer(ageUnanswered);
        }
    }
    ImGui::End();
}

// "Play": a new run at the difficulty chosen. The game waiting behind the
// title was made at the run's difficulty; another one needs a new start.
void startPlay() {
    int32_t chosen = settings.difficulty >= 0 && settings.difficulty < difficultyCount ? settings.difficulty
                                                                                        : difficultyNormal;
    if (game->difficulty != chosen) {
        game->difficulty = chosen;
        // The lines the waiting game posted on the title ("Wave 1" and its
        // save) would show twice beside the new game's own.
        messageBoard.count = 0;
        resetGame();
    }
    game->playing = true;
}

// Under "Play", so the places of the title's own buttons stay; the choice
// is remembered in the settings.
void drawDifficultyChoice() {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("Difficulty:");
    for (int32_t d = 0; d < difficultyCount; d++) {
        ImGui::SameLine(0, -1);
        ImGui::RadioButton(difficultyRules[d].name, &settings.difficulty, d);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%d gold, %d health, bounties at %d%%", (int)difficultyRules[d].money,
                              (int)difficultyRules[d].health, (int)difficultyRules[d].bountyPercent);
        }
    }
}

void drawContinueButton() {
    if (!keptRun.offered) return;
    // Still on "Play": say what it does to the kept run.
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("A new game: quitting during it replaces the kept run of wave %d",
                          (int)continueWave(&keptRun.contents));
    }
    char label[48];
    snprintf(label, sizeof label, "Continue (wave %d)", (int)continueWave(&keptRun.contents));
    ImGui::SameLine(0, -1);
    if (ImGui::Button(label, ImVec2(0, 30))) {
        // The title's lines are stale once the kept run is back; the load's
        // own line is still on its way.
        if (continueKeptRun()) memset(&messageBoard, 0, sizeof messageBoard);
        return;
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Play on with %s from the start of wave %d", characterNames[keptRun.contents.character],
                          (int)continueWave(&keptRun.contents));
    }
}

void drawOptionsWindow() {
    if (panelKeyPressed('3')) panels.optionsCollapsed = !panels.optionsCollapsed;
    ImGui::SetNextWindowCollapsed(panels.optionsCollapsed, ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(950, 590), ImGuiCond_Once, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(330, 128), ImGuiCond_Once);
    ImGui::Begin("Options", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    if (ImGui::Button("Restart game")) resetGame();
    ImGui::SameLine(0, -1);
    ImGui::Checkbox("Show messages", &settings.showMessages);
    // Without a mixer there is no music to adjust.
    if (view->musicChannel) {
        ImGui::SliderFloat("Music volume", &view->musicChannel->volume, 0.0f, 1.0f, "%.3f", 0);
    }
    // The player's own volumes beside the music's, both in one row as wide
    // as the music's, so the window still ends above the screen's bottom.
    const ImGuiStyle& style = ImGui::GetStyle();
    float rowWidth = ImGui::CalcItemWidth() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Music volume").x;
    float sliderWidth = (rowWidth - 2.0f * style.ItemInnerSpacing.x - style.ItemSpacing.x -
                         ImGui::CalcTextSize("Effects").x - ImGui::CalcTextSize("Master").x) /
                        2.0f;
    ImGui::PushItemWidth(sliderWidth);
    if (ImGui::SliderFloat("Effects", &settings.effectsVolume, 0.0f, 1.0f, "%.3f", 0)) applyVolumes();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Effects volume: every sound but the music");
    ImGui::SameLine(0, -1);
    if (ImGui::SliderFloat("Master", &settings.masterVolume, 0.0f, 1.0f, "%.3f", 0)) applyVolumes();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Master volume: everything, the music too");
    ImGui::PopItemWidth();
    if (ImGui::Button("Reset windows")) resetWindows();
    panels.optionsCollapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}

void runSummary(const RunStats* stats, int32_t difficulty, char (*lines)[48]) {
    int32_t d = difficulty >= 0 && difficulty < difficultyCount ? difficulty : difficultyNormal;
    int32_t seconds = stats->framesPlayed / 60;
    snprintf(lines[0], 48, "Difficulty: %s", difficultyRules[d].name);
    snprintf(lines[1], 48, "Waves cleared: %d", (int)stats->wavesCleared);
    snprintf(lines[2], 48, "Towers built: %d", (int)stats->towersBuilt);
    snprintf(lines[3], 48, "Damage dealt: %d", (int)stats->damageDealt);
    snprintf(lines[4], 48, "Kills: %d", (int)stats->kills);
    snprintf(lines[5], 48, "Time played: %d:%02d:%02d", (int)(seconds / 3600), (int)(seconds / 60 % 60),
             (int)(seconds % 60));
}

// On the win screen: the way to play again without unfolding "Options".
void drawPlayAgainWindow() {
    if (game->waveNumber <= lastWave) return;
    ImGui::SetNextWindowPos(ImVec2(playAgainCentreX, playAgainTop), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::Begin("##playAgain", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoSavedSettings);
    // The frame starts the new game before its next steps.
    if (ImGui::Button("Play again", ImVec2(200, 40))) game->playAgainAsked = true;
    // Under the button, so it keeps its place.
    char lines[runSummaryLines][48];
    runSummary(&game->stats, game->difficulty, lines);
    ImGui::Separator();
    for (const auto& line : lines) ImGui::Text("%s", line);
    ImGui::End();
}

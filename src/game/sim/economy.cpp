// Money spent and returned: upgrades and sales.
#include <stdio.h>

#include "game/sim/game.h"
#include "levels/levels.h"

int32_t trackLevel(const Tower* tower, int32_t track) {
    switch (track) {
        case trackDamage: return tower->damageLevel;
        case trackSlow: return tower->slowLevel;
        case trackRateOfFire: return tower->rateOfFireLevel;
        case trackRange: return tower->rangeLevel;
    }
    // An unknown track reads as fully upgraded, so trackOffered refuses it.
    return maxUpgradeLevel;
}

static int32_t* trackField(Tower* tower, int32_t track) {
    switch (track) {
        case trackDamage: return &tower->damageLevel;
        case trackSlow: return &tower->slowLevel;
        case trackRateOfFire: return &tower->rateOfFireLevel;
        case trackRange: return &tower->rangeLevel;
    }
    return nullptr;
}

bool trackOffered(const Tower* tower, int32_t track) {
    return towerHasTrack(tower->type, track) && trackLevel(tower, track) < maxUpgradeLevel;
}

// The trackOffered test also keeps trackField's null from being dereferenced, since an unknown
// track never passes it.
void buyUpgrade(Tower* tower, int32_t track) {
    if (!trackOffered(tower, track)) return;
    int32_t* level = trackField(tower, track);
    int32_t price = upgradePrice(track, *level);
    if (game->money < price) {
        playGameSound(soundCantUpgrade);
        logMessage("Can't afford");
        return;
    }
    playGameSound(soundUpgrade);
    game->money -= price;
    // Upgrades add to the invested sum, so a later sale returns a share of them too.
    tower->invested += price;
    *level += 1;
}

float saleFactor() {
    return game->disableSalePenalty ? 1.0f : 0.75f;
}

int32_t saleValue(const Tower* tower) {
    // The fraction is dropped: 150 invested at 0.75 is 112.5 and sells for 112.
    return (int32_t)((float)tower->invested * saleFactor());
}

void saleLabel(const Tower* tower, char* out, int32_t outSize) {
    // The doubled percent sign prints one in front of the number, as in "Sell: $112 (%75)".
    snprintf(out, (size_t)outSize, "Sell: $%d (%%%0.0f)", saleValue(tower),
             (double)(saleFactor() * 100.0f));
}

void sellTower(Tower* tower) {
    float factor = saleFactor();
    if (tower->type >= towerRapid && tower->type <= towerBomb) {
        playGameSound(soundSellTower + tower->type - 1);
    }
    game->money = (int32_t)((float)game->money + (float)tower->invested * factor);
    // The record stays in its slot but findTower no longer returns it. Bullets it fired still do
    // their damage, credited to no tower.
    tower->active = false;
}

float damagePerSecond(int32_t kind, int32_t damageLevel, int32_t rateOfFireLevel) {
    float interval = towerInterval(kind, rateOfFireLevel);
    // A zero or negative interval gives 0 rather than a division by zero.
    return interval > 0.0f ? (float)towerDamage(kind, damageLevel) / interval : 0.0f;
}

void towerFiguresText(int32_t kind, char* out, int32_t outSize) {
    int n = snprintf(out, (size_t)outSize, "Damage: %d\nRange: %d\nTime between shots: %0.2f s\nDamage per second: %0.1f",
                     towerDamage(kind, 0), towerRange(kind, 0), (double)towerInterval(kind, 0),
                     (double)damagePerSecond(kind, 0, 0));
    // snprintf returns the length it wanted, so n >= outSize means the text was cut. Going on
    // would make outSize - n zero or negative, and a negative value becomes a huge size_t.
    if (n < 0 || n >= outSize) return;
    // Slow is counted in steps of 1/60 s.
    if (kind == towerFreeze) {
        snprintf(out + n, (size_t)(outSize - n), "\nSlows each ghost it hits for %0.1f s",
                 (double)towerSlow(kind, 0) / 60.0);
    } else if (kind == towerBomb) {
        snprintf(out + n, (size_t)(outSize - n), "\nHits every ghost within its range");
    }
}

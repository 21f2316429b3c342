/* Japanese texts of the player's menu, in UTF-8. */
#include "menu_texts.h"

/* The menu prints these bytes unconverted, so the terminal must show UTF-8; choices stay ASCII
   digits, and a full-width １ gets unknown_choice. */
const struct menu_texts menu_texts = {
    .title = "Sorvex for Mini メニュー",
    .music_item = "1  音楽",
    .about_item = "2  このプレーヤーについて",
    .quit_item = "0  終了",
    .prompt = "番号を選んでください: ",
    .music_heading = "プレーヤーの音楽:",
    .no_music = "音楽が見つかりません。",
    .music_unreadable = "音楽パーティションを読めません。",
    .about_heading = "このプレーヤーのシステム:",
    .unknown_choice = "1、2、0 のどれかを選んでください。",
    .goodbye = "終了します。",
};

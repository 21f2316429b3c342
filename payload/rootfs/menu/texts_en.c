/* English texts of the player's menu. */
#include "menu_texts.h"

/* Supplies the strings menu.c prints; the digits shown here are only text, so they must match the
   cases that main's switch compares against. */
const struct menu_texts menu_texts = {
    .title = "Sorvex for Mini",
    .music_item = "1  Music",
    .about_item = "2  About this player",
    .quit_item = "0  Quit",
    .prompt = "Choose: ",
    .music_heading = "Music on the player:",
    .no_music = "No music found.",
    .music_unreadable = "The music partition cannot be read.",
    .about_heading = "This player runs:",
    .unknown_choice = "Please choose 1, 2 or 0.",
    .goodbye = "Goodbye.",
};

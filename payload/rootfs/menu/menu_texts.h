/* The words the player's menu shows. Each language build links exactly one definition, so the
 * English and the Japanese program differ only in these texts. */
#ifndef MENU_TEXTS_H
#define MENU_TEXTS_H

struct menu_texts {
    const char* title;
    const char* music_item;
    const char* about_item;
    const char* quit_item;
    const char* prompt;
    const char* music_heading;
    const char* no_music;
    const char* music_unreadable;
    const char* about_heading;
    const char* unknown_choice;
    const char* goodbye;
};

extern const struct menu_texts menu_texts;

#endif

/* The player's menu, the last program that the root file system's start-up script runs: it lists
 * the music partition and tells what system the player runs. Its words come from one language's
 * text table (texts_en.c or texts_ja.c), so the two builds differ only in them. */
#define _POSIX_C_SOURCE 200809L /* opendir, strdup, uname */
/* Directory positions of hashed directories need 64 bits; with 32, readdir fails on them. */
#define _FILE_OFFSET_BITS 64

#include "menu_texts.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

/* The music partition is mounted here by the start-up script unless the caller names another. */
static const char default_music_dir[] = "/mnt";

static int compare_names(const void* left, const void* right) {
    return strcmp(*(char* const*)left, *(char* const*)right);
}

static void free_names(char** names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

/* Reads every name of a directory but "." and ".."; returns 0 when the directory cannot be read
 * completely, so that a partial list is never shown as the whole one. */
static int read_names(const char* dir_path, char*** names_out, size_t* count_out) {
    DIR* dir = opendir(dir_path);
    if (dir == NULL)
        return 0;
    char** names = NULL;
    size_t count = 0;
    size_t capacity = 0;
    int ok = 1;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == NULL) {
            ok = errno == 0;
            break;
        }
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (count == capacity) {
            size_t grown = capacity == 0 ? 32 : capacity * 2;
            char** larger = realloc(names, grown * sizeof *names);
            if (larger == NULL) {
                ok = 0;
                break;
            }
            names = larger;
            capacity = grown;
        }
        names[count] = strdup(entry->d_name);
        if (names[count] == NULL) {
            ok = 0;
            break;
        }
        ++count;
    }
    closedir(dir);
    if (!ok) {
        free_names(names, count);
        return 0;
    }
    *names_out = names;
    *count_out = count;
    return 1;
}

static void show_music(const char* music_dir) {
    char** names = NULL;
    size_t count = 0;
    if (!read_names(music_dir, &names, &count)) {
        puts(menu_texts.music_unreadable);
        return;
    }
    if (count == 0) {
        puts(menu_texts.no_music);
    } else {
        qsort(names, count, sizeof *names, compare_names);
        puts(menu_texts.music_heading);
        for (size_t i = 0; i < count; ++i)
            printf("  %s\n", names[i]);
    }
    free_names(names, count);
}

static void show_about(void) {
    struct utsname system;
    puts(menu_texts.about_heading);
    if (uname(&system) == 0)
        printf("  %s %s %s\n", system.sysname, system.release, system.machine);
}

static void show_menu(void) {
    printf("\n%s\n%s\n%s\n%s\n%s", menu_texts.title, menu_texts.music_item, menu_texts.about_item,
           menu_texts.quit_item, menu_texts.prompt);
    fflush(stdout);
}

/* The first character that is not blank, or 0 for an empty line. */
static char first_visible(const char* line) {
    line += strspn(line, " \t");
    return *line == '\n' ? 0 : *line;
}

int main(int argc, char** argv) {
    const char* music_dir = argc > 1 ? argv[1] : default_music_dir;
    char line[128];
    for (;;) {
        show_menu();
        if (fgets(line, sizeof line, stdin) == NULL)
            break;
        switch (first_visible(line)) {
        case '1':
            show_music(music_dir);
            break;
        case '2':
            show_about();
            break;
        case '0':
            puts("");
            puts(menu_texts.goodbye);
            return EXIT_SUCCESS;
        case 0:
            break;
        default:
            puts(menu_texts.unknown_choice);
        }
    }
    puts("");
    puts(menu_texts.goodbye);
    return EXIT_SUCCESS;
}

#!/usr/bin/env bash
# Makes the text-recognition corpus in bench/recognition_corpus: real interface text (the
# translated --help messages that Debian ships) drawn as a terminal or a window would show
# it, in dark and light themes, sans, serif and monospaced faces and small sizes. Each
# <name>.png has its ground truth beside it in <name>.txt.
#
#   scripts/make-recognition-corpus.sh [output-folder]
#
# Needs coreutils' translations, ImageMagick and the Noto CJK fonts (all in scripts/setup).
set -euo pipefail
out="${1:-$(dirname "$0")/../bench/recognition_corpus}"
mkdir -p "$out"
# ImageMagick's names of the Noto CJK faces (fontconfig).
sans=Noto-Sans-CJK-SC serif=Noto-Serif-CJK-SC mono=Noto-Sans-Mono-CJK-SC

# help LANGUAGE COMMAND FIRST LAST: lines FIRST..LAST of the command's --help, blank lines
# dropped, trailing blanks removed.
help_lines() {
    LANG=C.UTF-8 LANGUAGE="$1" "$2" --help | sed -n "$3,$4p" | sed 's/[[:space:]]*$//' | grep -v '^$'
}

# draw NAME FONT SIZE BACKGROUND FOREGROUND < text
draw() {
    local name="$1" font="$2" size="$3" bg="$4" fg="$5"
    cat >"$out/$name.txt"
    # label: reads % and \ as escapes; the text is passed literally.
    local text
    text="$(sed -e 's/\\/\\\\/g' -e 's/%/%%/g' "$out/$name.txt")"
    convert -density 72 -background "$bg" -fill "$fg" -font "$font" -pointsize "$size" \
        -bordercolor "$bg" label:"$text" -border 12x10 -strip "$out/$name.png"
}

help_lines zh_CN ls 1 14     | draw zh-ls-dark-mono "$mono" 14 '#1e1e1e' '#d4d4d4'
help_lines zh_CN cp 1 12     | draw zh-cp-light-sans "$sans" 13 '#ffffff' '#202020'
help_lines zh_CN grep 1 12   | draw zh-grep-light-serif "$serif" 15 '#fbfbf8' '#111111'
help_lines zh_CN date 1 12   | draw zh-date-dark-small "$sans" 12 '#282c34' '#abb2bf'
help_lines zh_CN du 1 14     | draw zh-du-light-mono "$mono" 13 '#f5f5f5' '#333333'
help_lines zh_CN sort 20 32  | draw zh-sort-dark-sans "$sans" 14 '#000000' '#e0e0e0'
help_lines C ls 1 14         | draw en-ls-light-mono "$mono" 13 '#ffffff' '#000000'
help_lines C tar 1 12        | draw en-tar-dark-sans "$sans" 13 '#1e1e1e' '#cccccc'
help_lines zh_TW cp 1 10     | draw zh-tw-cp-light-sans Noto-Sans-CJK-TC 14 '#ffffff' '#202020'
help_lines ja cp 1 10        | draw ja-cp-light-sans Noto-Sans-CJK-JP 14 '#ffffff' '#202020'
help_lines ko cp 1 10        | draw ko-cp-light-sans Noto-Sans-CJK-KR 14 '#ffffff' '#202020'

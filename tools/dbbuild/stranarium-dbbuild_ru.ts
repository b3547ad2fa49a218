<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>DbBuild</name>
    <message>
        <source>usage: stranarium-dbbuild [--force] SOURCE OUTPUT
       stranarium-dbbuild --recover OUTPUT
       stranarium-dbbuild --panes
</source>
        <translation>использование: stranarium-dbbuild [--force] ИСТОЧНИК ПАПКА
               stranarium-dbbuild --recover ПАПКА
               stranarium-dbbuild --panes
</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный ключ %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>built %1: %2 countries, %3 pictures, %4 anthems, %5 articles, %6 MB in %7 s</source>
        <translation>собрана база %1: стран — %2, картинок — %3, гимнов — %4, статей — %5; %6 МБ за %7 с</translation>
    </message>
    <message numerus="yes">
        <source>%n fault(s) found; %1 is left as it was</source>
        <translation>
            <numerusform>найдена %n ошибка; папка %1 не изменена</numerusform>
            <numerusform>найдены %n ошибки; папка %1 не изменена</numerusform>
            <numerusform>найдено %n ошибок; папка %1 не изменена</numerusform>
        </translation>
    </message>
    <message>
        <source>cannot read: %1</source>
        <translation>не читается: %1</translation>
    </message>
    <message>
        <source>is larger than the player reads (%1 MiB)</source>
        <translation>больше, чем читает проигрыватель (%1 МиБ)</translation>
    </message>
    <message>
        <source>«%1» reads another file, which the builder does not follow: put what it reads into this file</source>
        <translation>«%1» читает другой файл, а сборщик по таким ссылкам не ходит: перенесите то, что он читает, в этот файл</translation>
    </message>
    <message>
        <source>(%1 more lines)</source>
        <translation>(ещё строк: %1)</translation>
    </message>
    <message>
        <source>what abc2midi made of it is not a MIDI file the player opens: %1</source>
        <translation>то, что сделал из него abc2midi, — не MIDI-файл, который открывает проигрыватель: %1</translation>
    </message>
    <message>
        <source>is not a MIDI file the player opens: %1</source>
        <translation>не MIDI-файл, который открывает проигрыватель: %1</translation>
    </message>
    <message>
        <source>is a MIDI file of type 2, whose patterns the player would play one after another: save the anthem as type 0 or 1</source>
        <translation>MIDI-файл типа 2: проигрыватель сыграл бы его части одну за другой; сохраните гимн как тип 0 или 1</translation>
    </message>
    <message>
        <source>X:%1 «%2»</source>
        <translation>X:%1 «%2»</translation>
    </message>
    <message>
        <source>holds %1 tunes (%2); an anthem is one: keep the one meant in a file of its own</source>
        <translation>мелодий в файле: %1 (%2); гимн — одна мелодия: оставьте нужную в отдельном файле</translation>
    </message>
    <message>
        <source>cannot run abc2midi (Debian package abcmidi): %1</source>
        <translation>не запускается abc2midi (пакет Debian abcmidi): %1</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>прервано</translation>
    </message>
    <message>
        <source>abc2midi did not finish within %1 seconds</source>
        <translation>abc2midi не закончил работу за %1 с</translation>
    </message>
    <message>
        <source>abc2midi failed (it may take %1 MiB of memory): %2</source>
        <translation>ошибка abc2midi (ему может понадобиться %1 МиБ памяти): %2</translation>
    </message>
    <message>
        <source>abc2midi failed: %1</source>
        <translation>ошибка abc2midi: %1</translation>
    </message>
    <message>
        <source>abc2midi wrote no MIDI file: %1</source>
        <translation>abc2midi не записал MIDI-файл: %1</translation>
    </message>
    <message>
        <source>description</source>
        <translation>описание</translation>
    </message>
    <message>
        <source>a UTF-8 text, .txt</source>
        <translation>текст в UTF-8, .txt</translation>
    </message>
    <message>
        <source>map</source>
        <translation>карта</translation>
    </message>
    <message>
        <source>PNG, JPEG, SVG or BMP</source>
        <translation>PNG, JPEG, SVG или BMP</translation>
    </message>
    <message>
        <source>flag</source>
        <translation>флаг</translation>
    </message>
    <message>
        <source>coat of arms</source>
        <translation>герб</translation>
    </message>
    <message>
        <source>anthem</source>
        <translation>гимн</translation>
    </message>
    <message>
        <source>MIDI, .mid or .midi, or ABC notation, .abc</source>
        <translation>MIDI, .mid или .midi, или нотная запись ABC, .abc</translation>
    </message>
    <message>
        <source>put back the database a stopped build had moved aside: %1</source>
        <translation>возвращена база, которую отодвинула прерванная сборка: %1</translation>
    </message>
    <message>
        <source>kept %1: it holds a replaced database, and there is no trash on its volume</source>
        <translation>оставлена папка %1: в ней заменённая база, а корзины на этом томе нет</translation>
    </message>
    <message>
        <source>cannot remove %1: %2</source>
        <translation>не удаляется %1: %2</translation>
    </message>
    <message>
        <source>removed %1, left by a build that was stopped</source>
        <translation>удалена папка %1, оставшаяся от прерванной сборки</translation>
    </message>
    <message>
        <source>a country more than the catalogue holds: at most %1</source>
        <translation>страна сверх того, что вмещает каталог: не больше %1</translation>
    </message>
    <message>
        <source>«%1» repeats the name of line %2 (names are matched without regard to letter case)</source>
        <translation>«%1» повторяет название из строки %2 (названия сравниваются без учёта регистра букв)</translation>
    </message>
    <message>
        <source>names no country</source>
        <translation>не называет ни одной страны</translation>
    </message>
    <message>
        <source>«%1» cannot be a country name: it names a folder</source>
        <translation>«%1» не может быть названием страны: это обозначение папки</translation>
    </message>
    <message>
        <source>%1 cannot be in a country name</source>
        <translation>%1 не может стоять в названии страны</translation>
    </message>
    <message>
        <source>%1 cannot be in a country name: it separates folders</source>
        <translation>%1 не может стоять в названии страны: он разделяет папки</translation>
    </message>
    <message>
        <source>the name has %1 characters; the database&apos;s paths allow at most %2</source>
        <translation>в названии %1 знаков; пути базы допускают не больше %2</translation>
    </message>
    <message>
        <source>the name takes %1 bytes in UTF-8; a file name with its extension may take at most %2</source>
        <translation>название занимает %1 байт в UTF-8; имя файла вместе с расширением — не больше %2</translation>
    </message>
    <message>
        <source>no folder for the country «%1»</source>
        <translation>нет папки страны «%1»</translation>
    </message>
    <message>
        <source>no folder «%1»; there is «%2» — %3</source>
        <translation>нет папки «%1»; есть «%2» — %3</translation>
    </message>
    <message>
        <source> (%1 line %2)</source>
        <translation> (%1, строка %2)</translation>
    </message>
    <message>
        <source>cannot list: %1</source>
        <translation>не читается содержимое папки: %1</translation>
    </message>
    <message>
        <source>is not a format the builder takes for the %1 (%2)%3</source>
        <translation>не тот формат для части «%1» (нужен %2)%3</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>a second %1 beside %2; keep one</source>
        <translation>вторая часть «%1» рядом с %2; оставьте одну</translation>
    </message>
    <message>
        <source>missing: the country&apos;s %1 (%2)</source>
        <translation>нет части страны «%1» (%2)</translation>
    </message>
    <message>
        <source>no line of %1 names this folder; it is left out</source>
        <translation>ни одна строка %1 не называет эту папку; она пропущена</translation>
    </message>
    <message>
        <source>no line in %1 gives its source and licence</source>
        <translation>ни одна строка %1 не указывает его источник и лицензию</translation>
    </message>
    <message>
        <source>has %1 fields; a line is country&lt;TAB&gt;part&lt;TAB&gt;source&lt;TAB&gt;licence</source>
        <translation>полей: %1; строка — это страна&lt;TAB&gt;часть&lt;TAB&gt;источник&lt;TAB&gt;лицензия</translation>
    </message>
    <message>
        <source>«%1» is no country of %2</source>
        <translation>«%1» — не страна из %2</translation>
    </message>
    <message>
        <source>«%1» is no part; a part is %2 or *</source>
        <translation>«%1» — не часть; часть — это %2 или *</translation>
    </message>
    <message>
        <source>«%1» has no %2</source>
        <translation>у «%1» нет части «%2»</translation>
    </message>
    <message>
        <source>the source is empty</source>
        <translation>источник пуст</translation>
    </message>
    <message>
        <source>the licence is empty</source>
        <translation>лицензия пуста</translation>
    </message>
    <message>
        <source>repeats line %1</source>
        <translation>повторяет строку %1</translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation>не папка</translation>
    </message>
    <message>
        <source>would be replaced by the list of sources the builder writes there; rename it</source>
        <translation>его заменил бы список источников, который сборщик пишет сюда; переименуйте файл</translation>
    </message>
    <message>
        <source>is a link to a folder that holds it: the articles would be copied without end</source>
        <translation>ссылка на папку, в которой она сама лежит: статьи копировались бы без конца</translation>
    </message>
    <message>
        <source>%1: cannot make the folder: %2</source>
        <translation>%1: не создаётся папка: %2</translation>
    </message>
    <message>
        <source>is not a regular file or a folder (a FIFO, a device or a socket); the articles are files and folders only</source>
        <translation>не обычный файл и не папка (FIFO, устройство или сокет); статьи — только файлы и папки</translation>
    </message>
    <message>
        <source>%1: is not a folder</source>
        <translation>%1: не папка</translation>
    </message>
    <message>
        <source>%1: cannot make a folder to build in: %2</source>
        <translation>%1: не создаётся папка для сборки: %2</translation>
    </message>
    <message>
        <source>articles</source>
        <translation>статьи</translation>
    </message>
    <message>
        <source>check</source>
        <translation>проверка</translation>
    </message>
    <message>
        <source>the database built fails its check:</source>
        <translation>собранная база не проходит проверку:</translation>
    </message>
    <message>
        <source>placing</source>
        <translation>установка</translation>
    </message>
    <message>
        <source>%1 would end the description here</source>
        <translation>%1 оборвал бы описание здесь</translation>
    </message>
    <message>
        <source>is %1 bytes in Windows-1251; the program reads at most %2 MiB of a description</source>
        <translation>%1 байт в Windows-1251; программа читает описание не длиннее %2 МиБ</translation>
    </message>
    <message>
        <source>%1: the folder holds a database already; --force replaces it</source>
        <translation>%1: в папке уже есть база; ключ --force заменит её</translation>
    </message>
    <message>
        <source>%1: cannot put the database in place: %2</source>
        <translation>%1: база не ставится на место: %2</translation>
    </message>
    <message>
        <source>%1: cannot remove the folder built in: %2</source>
        <translation>%1: не удаляется папка сборки: %2</translation>
    </message>
    <message>
        <source> (replaced %1)</source>
        <translation> (заменена %1)</translation>
    </message>
    <message>
        <source>there is no trash on the volume of %1: the database replaced is kept as %2</source>
        <translation>на томе %1 нет корзины: заменённая база сохранена как %2</translation>
    </message>
    <message>
        <source>the database replaced is kept in %1: %2</source>
        <translation>заменённая база осталась в %1: %2</translation>
    </message>
    <message>
        <source>%1: cannot replace the database: %2</source>
        <translation>%1: база не заменяется: %2</translation>
    </message>
    <message>
        <source>%1: cannot move the database aside: %2</source>
        <translation>%1: база не отодвигается: %2</translation>
    </message>
    <message>
        <source>%1: cannot put the database in place, and the one it replaces is left in %2: %3</source>
        <translation>%1: база не ставится на место, а прежняя осталась в %2: %3</translation>
    </message>
    <message>
        <source>a space too many at the end</source>
        <translation>лишний пробел в конце</translation>
    </message>
    <message>
        <source>the catalogue&apos;s name ends in a space the folder&apos;s lacks</source>
        <translation>в каталоге в конце названия пробел, а у папки его нет</translation>
    </message>
    <message>
        <source>a space too many at the start</source>
        <translation>лишний пробел в начале</translation>
    </message>
    <message>
        <source>the catalogue&apos;s name starts with a space the folder&apos;s lacks</source>
        <translation>в каталоге в начале названия пробел, а у папки его нет</translation>
    </message>
    <message>
        <source>the folder has «%1» where the catalogue has «%2»</source>
        <translation>у папки «%1», а в каталоге «%2»</translation>
    </message>
    <message>
        <source>the folder&apos;s «%1» is a Latin letter, the catalogue&apos;s «%2» a Cyrillic one</source>
        <translation>у папки «%1» — латинская буква, а в каталоге «%2» — кириллица</translation>
    </message>
    <message>
        <source>the folder&apos;s «%1» is a Cyrillic letter, the catalogue&apos;s «%2» a Latin one</source>
        <translation>у папки «%1» — кириллица, а в каталоге «%2» — латинская буква</translation>
    </message>
    <message>
        <source>the drawing&apos;s text asks for the font «%1», which is not installed; fontconfig puts «%2» in its place: install the font, or turn the text into paths</source>
        <translation>текст рисунка просит шрифт «%1», которого нет в системе; fontconfig подставит вместо него «%2»: установите шрифт или переведите текст в кривые</translation>
    </message>
    <message>
        <source>: it is an animation; save one frame as PNG</source>
        <translation>: это анимация; сохраните один кадр как PNG</translation>
    </message>
    <message>
        <source>: save it as PNG</source>
        <translation>: сохраните картинку как PNG</translation>
    </message>
    <message>
        <source>it is %1</source>
        <translation>это %1</translation>
    </message>
    <message>
        <source>it is an animation, %1; save one frame as PNG</source>
        <translation>это анимация, %1; сохраните один кадр как PNG</translation>
    </message>
    <message>
        <source>is not a PNG, JPEG, SVG or BMP picture (%1)</source>
        <translation>не картинка PNG, JPEG, SVG или BMP (%1)</translation>
    </message>
    <message>
        <source>is %1 × %2 pixels; the builder reads at most %3 pixels (%4 × %4, or as many in another shape): make it smaller</source>
        <translation>размер %1 × %2 пикселей; сборщик читает не больше %3 пикселей (%4 × %4 или столько же при других пропорциях): уменьшите картинку</translation>
    </message>
    <message>
        <source>the image %1 is a data: URI without its data</source>
        <translation>картинка %1 — адрес data: без данных</translation>
    </message>
    <message>
        <source>the image %1 is not a file of the source folder; a drawing&apos;s image is named by its path from the drawing&apos;s folder, such as «images/sun.png»</source>
        <translation>картинка %1 — не файл папки-источника; картинку рисунка называют путём от папки рисунка, например «images/sun.png»</translation>
    </message>
    <message>
        <source>the image %1 leads outside the source folder; the builder reads only the files in it</source>
        <translation>картинка %1 ведёт за пределы папки-источника; сборщик читает только файлы в ней</translation>
    </message>
    <message>
        <source>the image %1 is not there</source>
        <translation>картинки %1 нет</translation>
    </message>
    <message>
        <source>the image %1: %2</source>
        <translation>картинка %1: %2</translation>
    </message>
    <message>
        <source>the image %1 is not a PNG, JPEG or BMP picture</source>
        <translation>картинка %1 — не PNG, JPEG или BMP</translation>
    </message>
    <message>
        <source>its images are more pixels than the builder reads (%1 MB of pixels)</source>
        <translation>в его картинках больше пикселей, чем читает сборщик (%1 МБ пикселей)</translation>
    </message>
    <message>
        <source>is a drawing larger than the builder reads (%1)</source>
        <translation>рисунок больше, чем читает сборщик (%1)</translation>
    </message>
    <message>
        <source>cannot be read as a picture: %1</source>
        <translation>не читается как картинка: %1</translation>
    </message>
    <message>
        <source>ends before its picture does: the file is cut short or damaged (%1)</source>
        <translation>кончается раньше картинки: файл обрезан или повреждён (%1)</translation>
    </message>
    <message>
        <source>is an empty picture</source>
        <translation>пустая картинка</translation>
    </message>
    <message numerus="yes">
        <source>the picture %1×%2 is enlarged %n times to fit its pane and will look blurred</source>
        <oldsource>the picture %1×%2 is enlarged %3 times to fit its pane and will look blurred</oldsource>
        <translation>
            <numerusform>картинка %1×%2 будет растянута в %n раз и станет размытой</numerusform>
            <numerusform>картинка %1×%2 будет растянута в %n раза и станет размытой</numerusform>
            <numerusform>картинка %1×%2 будет растянута в %n раз и станет размытой</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: cannot write: %2</source>
        <translation>%1: не записывается: %2</translation>
    </message>
    <message>
        <source>cannot open the source folder: %1</source>
        <translation>не открывается папка-источник: %1</translation>
    </message>
    <message>
        <source>is a link that leads nowhere</source>
        <translation>ссылка в никуда</translation>
    </message>
    <message>
        <source>is a link that leads nowhere (to %1)</source>
        <translation>ссылка в никуда (на %1)</translation>
    </message>
    <message>
        <source>is a link that leads outside the source folder (to %1); the builder reads only the files in it</source>
        <translation>ссылка за пределы папки-источника (на %1); сборщик читает только файлы в ней</translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation>не открывается: %1</translation>
    </message>
    <message>
        <source>is larger than the builder reads of such a file (%1)</source>
        <translation>больше, чем сборщик читает из такого файла (%1)</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 МиБ</translation>
    </message>
    <message>
        <source>%1 KiB</source>
        <translation>%1 КиБ</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 байт</translation>
    </message>
    <message>
        <source>; it looks like UTF-16: save the file in UTF-8</source>
        <translation>; похоже на UTF-16: сохраните файл в UTF-8</translation>
    </message>
    <message>
        <source>; it looks like Windows-1251: save the file in UTF-8</source>
        <translation>; похоже на Windows-1251: сохраните файл в UTF-8</translation>
    </message>
    <message>
        <source>not UTF-8 text (byte 0x%1)</source>
        <translation>не текст в UTF-8 (байт 0x%1)</translation>
    </message>
    <message>
        <source>%1 has no place in Windows-1251, the database&apos;s code page</source>
        <translation>%1 нет в Windows-1251, кодировке базы</translation>
    </message>
    <message>
        <source>cannot be written in Windows-1251</source>
        <translation>не записывается в Windows-1251</translation>
    </message>
    <message>
        <source>Builds the Странарий database OUTPUT/database from the folder SOURCE:

  countries.txt          the catalogue, one country a line (at most 32; empty lines and
                         lines starting with # are skipped)
  COUNTRY/описание.txt   the description (UTF-8)
  COUNTRY/карта.*        the map, COUNTRY/флаг.* the flag, COUNTRY/герб.* the coat of arms
                         (PNG, JPEG, SVG or BMP, up to 33 million pixels; a drawing&apos;s
                         images are drawn when they are pictures inside SOURCE)
  COUNTRY/гимн.*         the anthem (.mid, .midi, or .abc of one tune through abc2midi); the
                         first country needs none
  статьи/                the articles, copied as they are (optional; files and folders)
  sources.tsv            country&lt;TAB&gt;part&lt;TAB&gt;source&lt;TAB&gt;licence for every part
                         (part: описание, карта, флаг, герб, гимн, or * for all);
                         &lt;TAB&gt;PATH&lt;TAB&gt;source&lt;TAB&gt;licence for a file of no country, by its
                         path in the database (countries.dat, статьи/...)

Texts become Windows-1251 with CR LF, pictures BMPs of the size their pane shows, anthems
Standard MIDI Files; статьи/ИСТОЧНИКИ.txt lists every part&apos;s source and licence. The
database is built beside OUTPUT/database, checked as stranarium-dbcheck checks it, and only
then put in place. Only files inside SOURCE are read: a link that leads out of it is a
fault. The whole source is checked first: every fault is told, with its file, line and
character, OUTPUT is left as it was and the exit status is 1. Warnings (a folder no
catalogue line names, a picture enlarged more than twice, a drawing&apos;s font that is not
installed) do not stop the build. The last line says what was built.

  --force     replace a database OUTPUT holds already; the one replaced goes to the
              trash (gio trash --restore puts it back), or where its volume has no
              trash, it is renamed in OUTPUT with the date
  --recover   put back a database that a build killed while replacing it had moved
              aside, and remove the folders of stopped builds (every build does so)
  --panes     print the size each picture pane shows a picture at (map, flag, coat of
              arms: its name in the main window&apos;s layout, width, height) and exit
  --help      show this text

Messages are in Russian under a Russian locale (LANG=ru_RU.UTF-8), else in English.
</source>
        <translation>Собирает базу Странария ПАПКА/database из папки ИСТОЧНИК:

  countries.txt          каталог, по стране в строке (не больше 32; пустые строки и
                         строки, начинающиеся с #, пропускаются)
  СТРАНА/описание.txt    описание (UTF-8)
  СТРАНА/карта.*         карта, СТРАНА/флаг.* — флаг, СТРАНА/герб.* — герб
                         (PNG, JPEG, SVG или BMP, до 33 миллионов пикселей; картинки рисунка
                         рисуются, если это картинки внутри ИСТОЧНИКА)
  СТРАНА/гимн.*          гимн (.mid, .midi или .abc из одной мелодии, через abc2midi);
                         первой стране он не нужен
  статьи/                статьи, копируются как есть (необязательно; файлы и папки)
  sources.tsv            страна&lt;TAB&gt;часть&lt;TAB&gt;источник&lt;TAB&gt;лицензия для каждой части
                         (часть: описание, карта, флаг, герб, гимн или * для всех);
                         &lt;TAB&gt;ПУТЬ&lt;TAB&gt;источник&lt;TAB&gt;лицензия для файла вне стран, по его
                         пути в базе (countries.dat, статьи/...)

Тексты становятся Windows-1251 с CR LF, картинки — BMP размером с их панель, гимны —
стандартными MIDI-файлами; статьи/ИСТОЧНИКИ.txt перечисляет источник и лицензию каждой
части. База собирается рядом с ПАПКА/database, проверяется так же, как её проверяет
stranarium-dbcheck, и только потом ставится на место. Читаются только файлы внутри
ИСТОЧНИКА: ссылка, ведущая за его пределы, — ошибка. Сначала проверяется весь источник:
называются все ошибки, с файлом, строкой и знаком, ПАПКА остаётся как была, код выхода 1.
Предупреждения (папка, которую не называет ни одна строка каталога, картинка, растянутая
больше чем вдвое, шрифт рисунка, которого нет в системе) сборку не останавливают.
Последняя строка говорит, что собрано.

  --force     заменить базу, которая уже есть в ПАПКЕ; заменённая уходит в корзину
              (gio trash --restore вернёт её), а если на томе корзины нет,
              переименовывается в ПАПКЕ с датой
  --recover   вернуть базу, которую отодвинула сборка, прерванная при замене,
              и удалить папки остановленных сборок (это делает каждая сборка)
  --panes     вывести размер, в котором каждая панель показывает картинку (карта,
              флаг, герб: её имя в макете главного окна, ширина, высота), и выйти
  --help      показать этот текст

Под русской локалью (LANG=ru_RU.UTF-8) сообщения на русском, иначе на английском.
</translation>
    </message>
    <message>
        <source>«%1» is no path of a file in the database</source>
        <translation>«%1» — не путь файла в базе</translation>
    </message>
    <message>
        <source>«%1» is no file of the database built</source>
        <translation>«%1» — не файл собранной базы</translation>
    </message>
</context>
</TS>

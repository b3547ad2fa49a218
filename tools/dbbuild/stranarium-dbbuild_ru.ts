<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>DbBuild</name>
    <message>
        <location filename="main.cpp" line="40"/>
        <source>usage: stranarium-dbbuild [--force] SOURCE OUTPUT
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="main.cpp" line="42"/>
        <source>Builds the Странарий database OUTPUT/database from the folder SOURCE:

  countries.txt          the catalogue, one country a line (at most 32; empty lines and
                         lines starting with # are skipped)
  COUNTRY/описание.txt   the description (UTF-8)
  COUNTRY/карта.*        the map, COUNTRY/флаг.* the flag, COUNTRY/герб.* the coat of arms
                         (PNG, JPEG, SVG or BMP, any size)
  COUNTRY/гимн.*         the anthem (.mid, .midi, or .abc of one tune through abc2midi); the
                         first country needs none
  статьи/                the articles, copied as they are (optional)
  sources.tsv            country&lt;TAB&gt;part&lt;TAB&gt;source&lt;TAB&gt;licence for every part
                         (part: описание, карта, флаг, герб, гимн, or * for all)

Texts become Windows-1251 with CR LF, pictures BMPs of the size their pane shows, anthems
Standard MIDI Files; статьи/ИСТОЧНИКИ.txt lists every part&apos;s source and licence. The
database is built beside OUTPUT/database, checked as stranarium-dbcheck checks it, and only
then put in place. The whole source is checked first: every fault is told, with its file,
line and character, OUTPUT is left as it was and the exit status is 1. Warnings (a folder
no catalogue line names, a picture enlarged more than twice, a drawing&apos;s font that is not
installed) do not stop the build. The last line says what was built.

  --force     replace a database OUTPUT holds already
  --help      show this text

Messages are in Russian under a Russian locale (LANG=ru_RU.UTF-8), else in English.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="main.cpp" line="122"/>
        <source>unknown option %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="main.cpp" line="158"/>
        <source>warning: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="main.cpp" line="164"/>
        <source>built %1: %2 countries, %3 pictures, %4 anthems, %5 articles, %6 MB in %7 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="main.cpp" line="175"/>
        <source>%n fault(s) found; %1 is left as it was</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="35"/>
        <location filename="anthem.cpp" line="130"/>
        <location filename="sourcetext.cpp" line="40"/>
        <source>cannot read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="38"/>
        <source>is larger than the player reads (%1 MiB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="42"/>
        <source>cannot read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="53"/>
        <source>what abc2midi made of it is not a MIDI file the player opens: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="55"/>
        <source>is not a MIDI file the player opens: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="60"/>
        <source>is a MIDI file of type 2, whose patterns the player would play one after another: save the anthem as type 0 or 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="70"/>
        <location filename="dbbuild.cpp" line="624"/>
        <source>%1: cannot write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="99"/>
        <source>X:%1 «%2»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="100"/>
        <source>holds %1 tunes (%2); an anthem is one: keep the one meant in a file of its own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="141"/>
        <source>cannot run abc2midi (Debian package abcmidi): %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="151"/>
        <location filename="dbbuild.cpp" line="527"/>
        <location filename="dbbuild.cpp" line="594"/>
        <source>interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="152"/>
        <source>abc2midi did not finish within %1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="159"/>
        <source>abc2midi failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="anthem.cpp" line="161"/>
        <source>abc2midi wrote no MIDI file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="59"/>
        <source>description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="60"/>
        <source>a UTF-8 text, .txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="61"/>
        <source>map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="62"/>
        <location filename="dbbuild.cpp" line="64"/>
        <location filename="dbbuild.cpp" line="66"/>
        <source>PNG, JPEG, SVG or BMP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="63"/>
        <source>flag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="65"/>
        <source>coat of arms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="67"/>
        <source>anthem</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="68"/>
        <source>MIDI, .mid or .midi, or ABC notation, .abc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="228"/>
        <source>a country more than the catalogue holds: at most %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="241"/>
        <source>«%1» repeats the name of line %2 (names are matched without regard to letter case)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="251"/>
        <source>names no country</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="262"/>
        <source>«%1» cannot be a country name: it names a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="268"/>
        <source>%1 cannot be in a country name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="272"/>
        <source>%1 cannot be in a country name: it separates folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="277"/>
        <source>the name has %1 characters; the database&apos;s paths allow at most %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="282"/>
        <source>the name takes %1 bytes in UTF-8; a file name with its extension may take at most %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="311"/>
        <source>no folder for the country «%1»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="315"/>
        <source>no folder «%1»; there is «%2» — %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="321"/>
        <source> (%1 line %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="330"/>
        <source>cannot list: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="346"/>
        <source>is not a format the builder takes for the %1 (%2)%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="353"/>
        <location filename="sourcetext.cpp" line="25"/>
        <source>is not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="358"/>
        <source>a second %1 beside %2; keep one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="370"/>
        <source>missing: the country&apos;s %1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="386"/>
        <source>no line of %1 names this folder; it is left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="406"/>
        <source>no line in %1 gives its source and licence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="424"/>
        <source>has %1 fields; a line is country&lt;TAB&gt;part&lt;TAB&gt;source&lt;TAB&gt;licence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="429"/>
        <source>«%1» is no country of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="435"/>
        <source>«%1» is no part; a part is %2 or *</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="438"/>
        <source>«%1» has no %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="440"/>
        <source>the source is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="442"/>
        <source>the licence is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="445"/>
        <source>repeats line %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="483"/>
        <source>is not a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="486"/>
        <source>would be replaced by the list of sources the builder writes there; rename it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="556"/>
        <source>articles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="559"/>
        <source>check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="562"/>
        <source>the database built fails its check:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="567"/>
        <source>placing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="607"/>
        <source>%1 would end the description here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="612"/>
        <source>is %1 bytes in Windows-1251; the program reads at most %2 MiB of a description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="dbbuild.cpp" line="640"/>
        <source>cannot copy: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="85"/>
        <source>a space too many at the end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="87"/>
        <source>the catalogue&apos;s name ends in a space the folder&apos;s lacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="89"/>
        <source>a space too many at the start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="91"/>
        <source>the catalogue&apos;s name starts with a space the folder&apos;s lacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="97"/>
        <source>the folder has «%1» where the catalogue has «%2»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="99"/>
        <source>the folder&apos;s «%1» is a Latin letter, the catalogue&apos;s «%2» a Cyrillic one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="nearmiss.cpp" line="102"/>
        <source>the folder&apos;s «%1» is a Cyrillic letter, the catalogue&apos;s «%2» a Latin one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="98"/>
        <source>the drawing&apos;s text asks for the font «%1», which is not installed; fontconfig puts «%2» in its place: install the font, or turn the text into paths</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="220"/>
        <source>: it is an animation; save one frame as PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="221"/>
        <source>: save it as PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="234"/>
        <source>it is %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="236"/>
        <source>it is an animation, %1; save one frame as PNG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="237"/>
        <source>is not a PNG, JPEG, SVG or BMP picture (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="252"/>
        <source>is %1 × %2 pixels; the builder reads at most %3 pixels (%4 × %4, or as many in another shape): make it smaller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="257"/>
        <source>cannot be read as a picture: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="259"/>
        <source>is an empty picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="279"/>
        <source>cannot make a BMP: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="290"/>
        <source>the picture %1×%2 is enlarged %3 times to fit its pane and will look blurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="picture.cpp" line="297"/>
        <source>%1: cannot write: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="21"/>
        <source>cannot open: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="29"/>
        <source>is larger than %1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="61"/>
        <location filename="sourcetext.cpp" line="67"/>
        <source>; it looks like UTF-16: save the file in UTF-8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="78"/>
        <source>; it looks like Windows-1251: save the file in UTF-8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="106"/>
        <source>not UTF-8 text (byte 0x%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="142"/>
        <source>%1 has no place in Windows-1251, the database&apos;s code page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="sourcetext.cpp" line="145"/>
        <source>cannot be written in Windows-1251</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>

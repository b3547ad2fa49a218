% Haydn's «Austria» in the four-part setting of the Book of Common Praise (1908, No. 280), as
% typeset by Peter Chubb for the Mutopia Project (../haydn-austria-1797/Austria.ly, placed in the
% public domain by the typesetter). The four voices below are the edition's, note for note, in
% its key and transposition and at its MIDI tempo; what is new is that the repeat the edition
% marks over its first four bars stands in every voice, so that the MIDI plays it, and the voices
% sound on choir voices. Renders the MIDI file alone.
\version "2.24.0"

soprano = \relative c' {
  \repeat volta 2 {
    es2. f4 g2 f |
    as g f4(d) es2 |
    c'2 bes as g |
    f g4(es) bes'1 |
  }
  f2 g f4(d) bes2 |
  as' g f4(d) bes2 |
  bes'2 as g2. g4 |
  a2. a4 bes1 |
  es2. d4 c2 bes |
  c2. bes4 bes(as) g2 |
  f2 g4( as) bes( c) as( f) |
  es2 g4( f) es1
}

alto = \relative c' {
  \repeat volta 2 {
    es2. es4 es2 d |
    f es bes bes |
    c4( d) es2 f es |
    f es d1 |
  }
  bes2 bes bes bes |
  bes bes bes bes |
  bes c4 ( d) es2. es4 |
  es2. es4 d1 |
  es2. es4 es2 es |
  es2. es4 d2 es |
  d2 d es c |
  bes d bes1
}

tenor = \relative c' {
  \repeat volta 2 {
    g2. as4 bes2 bes |
    d, es as g |
    as bes bes bes |
    c c f,1 |
  }
  d2 es d d |
  f es d d |
  g f es2. es4 |
  f2. c'4 bes1 |
  bes2. bes4 as2 g |
  as2. bes4 bes 2 bes |
  bes bes bes4( es,) c'( as) |
  g2 bes4 ( as) g1
}

bass = \relative c {
  \repeat volta 2 {
    es2. es4 es2 bes |
    bes bes bes es |
    as g d es |
    as, a bes1 |
  }
  bes2 bes bes bes |
  d es bes bes |
  g as4( bes) c2. c4 |
  f2. f4 bes,1 |
  g'2. g4 as2 es |
  as2. g4 f2 es |
  bes as g as |
  bes bes es1
}

\score {
  \unfoldRepeats \transpose c' b <<
    \new Staff \with { midiInstrument = "choir aahs" } <<
      \time 4/2 \key es \major
      \new Voice \soprano
      \new Voice \alto
    >>
    \new Staff \with { midiInstrument = "choir aahs" } <<
      \time 4/2 \key es \major
      \new Voice \tenor
      \new Voice \bass
    >>
  >>
  \midi { \tempo 2 = 80 }
}

% The melody of «Wilhelmus van Nassouwe» as Adriaen Valerius printed it in his
% Neder-landtsche gedenck-clanck (1626): the notes of the `voice' variable of
% ../wilhelmus-valerius-1626/wilhelmus.ly (public domain, as its header states), written out
% again for current LilyPond, which no longer reads that file. Only the score's syntax is new:
% the notes, their lengths and the final breve are the edition's; the small alternative notes
% of its `stich' voice and its layout tricks are left out. Renders the MIDI file alone.
\version "2.24.0"

voice = \relative c' {
  \key g \major
  \cadenzaOn
  d4 g g a a b a8
  b8 c4 b a a g2.

  d4 g g a a b a8
  b8 c4 b a a g2.

  b8[ c] d2 e4 d2 c4 b a8
  b8 c4 b a g a2.

  d,4 g4. a8 b2 a2 g4 fis e8
  d8 e4 g g fis g\breve
  \cadenzaOff
}

\score {
  \new Staff \with { midiInstrument = "choir aahs" } \new Voice \voice
  \midi { \tempo 4 = 96 }
}

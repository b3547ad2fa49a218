% The theme of Beethoven's Seven Variations on «God Save the King», WoO 78 (the anthem's tune),
% alone: the bars headed TEMA. at the opening of both staves of
% ../beethoven-woo78-god-save-the-king/seven_variations_opuswoo78.ly (Breitkopf & Härtel
% 1862-1865, typeset by Stelios Samelis for the Mutopia Project and placed in the public domain
% by him), copied note for note with the edition's repeats, endings and tempo, in current
% LilyPond syntax. The variations that follow it there are not the anthem and are left out.
% Renders the MIDI file alone.
\version "2.24.0"

up = {
  \clef treble
  \key c \major
  \time 3/4
  \tempo 4 = 88
  \repeat volta 2 { <e' c''>4 <g' c''> <a' d''> <d' b'>4. <g' c''>8 <g' d''>4 <g' c'' e''>4 <a' c'' e''> <a' d'' f''>
    << { e''4. d''8 c''4 e''8[ d''] c''4 b' } \\ { <g' c''>4 b' a' <f' a'> <e' g'> <d' g'> } >>
    \alternative { { << { c''4 } \\ { <e' g'>4 } >> r4 r4 } { << { c''4. } \\ { <e' g'>4. } >> d''8[ e'' f''] } } }
  \repeat volta 2 { <g' e'' g''>4 <g' e'' g''> <g' e'' g''> <g' e'' g''>4. <g' d'' f''>8 <g' c'' e''>4
    <g' d'' f''>4 <g' d'' f''> <g' d'' f''> <g' d'' f''>4. <g' c'' e''>8 <g' b' d''>4
    <g' c'' e''>4 <a' f''>8[ <g' e''> <f' d''> <e' c''>] <g' c'' e''>4. <f' c'' f''>8 <g' c'' g''>4
    \tuplet 3/2 { a''8[ g'' f''] } <g' c'' e''>4 <f' b' d''>
    \alternative { { <e' g' c''>4 r8 d''8[ e'' f''] } { <e' g' c''>4 r4 r } } }
  \bar "|."
}

down = {
  \clef bass
  \key c \major
  \time 3/4
  \repeat volta 2 { c4 e f g4. a8 b4 c4 a f g <gis f'> <a e'> f4 g! g,
    \alternative { { c4 g, c, } { c4 c, r } } }
  \repeat volta 2 { c4 e g c' c r g, b, d g g, r c4 c' c' c'4. a8 e4 f8[ d] g4 g,
    \alternative { { c4 c, r } { c4 g, c, } } }
  \bar "|."
}

\score {
  \unfoldRepeats \new PianoStaff <<
    \new Staff \with { midiInstrument = "acoustic grand" } \up
    \new Staff \with { midiInstrument = "acoustic grand" } \down
  >>
  \midi { }
}

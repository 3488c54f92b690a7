// The twenty-four built-in key texts: one for each of stages 1 to 8, three
// (A, B, C) for each of stages 9 and 10, one for each column-block member 13
// to 22. These bytes are part of the encoded-file format: changing any
// character makes earlier files undecodable. Their lengths are the stage
// tables' and are checked against them here, at compile time.
#include "stages/builtin_texts.h"

#include <array>
#include <cstddef>

#include "stages/stage_tables.h"

namespace tarvosen {

namespace {

// ---------------------------------------------------------------------------
// Substitution stages 1 to 10.

// Stage 1.
constexpr std::string_view kStage1 =
    "A !Kt0DJzEq5P B5B@eaU* bdQ8$6ynxm6](:KRU|ikdq2U\"W;[:#-aa"
    "eTnM,{-CN~Ypw:n(Xe!`m?\"J~{:>}s2oo%uiL_*t#4HWC[cz`xwR^s'."
    "%qjeR#ZY(YG{t(F}Ah^";

// Stage 2.
constexpr std::string_view kStage2 =
    "EQd3'1_Yb&&[E\"0SgSR1);V7~8@Al2AMZkODl'@0s7;N061*a({Y%P=j"
    "7,521M[&Z>#|<?7#u|O1,#rR%,7Ywivc}VqgP,8!z\\vE5zV/i\\$\"QxC~"
    "MpLJf#Vuu(bks\"W4>d2v&'>CP#\\(<5[rc9VG4GAOYt]e)(!dZB9";

// Stage 3.
constexpr std::string_view kStage3 =
    "enlM+WU;7%V?xjYHFq*'zzP)#\\JtvyUkR0,wy9+\\:\"<ADko`2M*^#+8l"
    "WM|EOB,2'O>Ng=+ZS.#8EyG4; ]kn,an9HeRS</rgsNpd@UL6yFR`d9A"
    "zUx2PF3afly@06N|^ywS:Ds%MZtk#e!d:>4@dDDDD]Xo oDzm\"l1+F6K"
    "z#/<]UZX3|hdAd]=?ioZl|QT!*K27f)9AisD\"<aG7\\miYAn1X";

// Stage 4.
constexpr std::string_view kStage4 =
    "Dx\\`OC!ht/f~h\\Iw\"i(vr;3|L_ah\"91zZ|<w[j!HZ81{|@@nYMY<Q!-K"
    "'l[X'ols/<@DX.]~8+Zx!Mc~#uwG],2h]Si/]u1c1*!mrH>DO8,%pjk1"
    "J_ltb@E]77!]1UXPphkM!zo@PxYeK>3l[d7W=cA_?K@_6-t-[TxxmpY."
    "6dvf|wl&*jd_L1z";

// Stage 5.
constexpr std::string_view kStage5 =
    "-:]N#]o2=zqRu0\\62=&ewb{,,xn\"N'xg1#5/k;&/Cc&WN3;iH Ox^1(\""
    "ezk\\r4uB_ v\"P7tk\\O_2}%OgQ+bpA{gOXXRw\\::$9X,_dX#X|`|3&(;!"
    "42&'{ oFyv\":/^%HNTTDFsR3>!\\<^r@udW=(N(bZ}_Bl{~XMUKiSlN,%"
    "(3)An-j09~-{FA4Ze4Rpp\"s`GJMKR/!XcIxe,dLm\\*-&@&~5wcV:{jK^"
    "{PJ.=is$5S`/ATSK^z,G/a!e r^(d00oi%;k65&c[3ypKom";

// Stage 6.
constexpr std::string_view kStage6 =
    " bEo%-lee: m5dU_i);s?_j>RPQM:joOf'zttp&7Bs.9@uA$J4{zX9bw"
    "eH@rPx)YJpj?a#C1#X}46V}nC T=Dx?q&S=mie:;8fgm9ikVX+{l?681"
    "D'>oE{MGLyC+$>!\\eJ-84AL4CetG8azfi*yK,fmSLIXQA6J}m87b+Lq6"
    "\"nU;;~3i*0k /%?h\"Q<oJ3MBp@brA~J=_6>`mM#~RP/Sr&$|<c`u.&G,"
    "bb%s61k^lq}~~k|\\Gg`zQ|6e,}QM\"9jHC}9\\4J";

// Stage 7.
constexpr std::string_view kStage7 =
    "p3;%<Wyu<Mgak7IO9'RG8]_;}nWh438YO0L<Is_velpZUYXRnQ+a\"3]z"
    "s@B</eIb|I ^P?&H/U:c_w$-J;];\\'2F4Yv^8.t{J@) yJ#2G*2zWEpp"
    "-}VLHDa)-h8^0\\@ Nn9|{[75c:%#60`OohY7J);dgTG~5Icm[9C&[OJo"
    "1_rVGK>zeFoXV1'-L-+|UYWNUbiNMY$VE%ykL@TZ6!n!%r\"gf;DwfLWK"
    "EX;3XRVKt-rl@'c|dFT#!-%";

// Stage 8.
constexpr std::string_view kStage8 =
    "v99R[)0>N\"!}+yp;Z>s{Le$H&~uA](.(UonO$h)&PhOKd%AXMcmYC|D~"
    "sf?v _6ciDBSS3K4xx/eB'_[qz.m(xUgv{'WfqGXv)k1Ru^|30\\#7zS";

// Stage 9 text A.
constexpr std::string_view kStage9A =
    "NYFGpZImjqo{kF-\"8V6CQ/_!P1,#>5 _#0=kX(X]:\\OLO@{@,i?2*++ "
    "p)[\"[\"Vn<!=~/9FA+dMP5WBV]fkYg8]&q@a{Y/=z!)w<([RN5IFX_{s/"
    "zuOV\\u+TUTML5ilipP,I?P/JMmrf\";lG2*AiX";

// Stage 9 text B, with one tab.
constexpr std::string_view kStage9B =
    "B)$OcInz%)7R`mVC-4jWn~Qzs&kQAC0PRq'R,muQc$:E8/en;7&,{\\xJ"
    "zK\\s|k>)521-;J(3C\"g(=K1)_XsUo(crR~F&e$D)*k}j&\t,XO,_g+3gX"
    "kxeEH`q.Fj`{E[$jEk*pLUO_2,*_(ysHn|C~|!-I,9u-13B~=+,\\##1|"
    "HEw$3N[\"htHR!hl>~j\\BPX1ji6jC8pZ8w'IoOd=&QNU0AdG!*2P}<teb"
    "A=j4-Cil,kQ(Dk!vP9V!'rDmL #LC4_YY;u~{,4;HuD\\Ou5)=A1 T?RZ"
    "_L ,.oHnjLyg-wybrS4/nC+kr]7|BT$c8A{4;;k.x.[9WV^Q>>5HUr4>"
    "5[J]TppgF>bfS0.dt,j:9,Lf?]T~>}aS~?lr:xEp+Dyo&9B(.";

// Stage 9 text C.
constexpr std::string_view kStage9C =
    "CJPozNLDQ?cd6fh^)&~TXCBKHIFOv339?;'&=Ri@Ij${}Nj}6mN[k;T\""
    "|?0|`M)AK7g6;rAgTiP}] #J;Np7.u%7G=F 7UsOm]k$1&s[4Al RcFg"
    "2BGa u.kX(HtY`/lCjaCh%{RukmZGGR:ngi>NJh6P$g:?LXx+p1*9*vc"
    "uzoI^Lh4I\\l`1rHczm3qIt>;3o7M]{d5en35%Q::w-eQ5:qmzlvQ[BPz"
    "\\f?_4_GU";

// Stage 10 text A.
constexpr std::string_view kStage10A =
    "j9qz|g!`T0~\\5w3.J,><$[y_WPu5lm\\\"d~bgDQc`>U<09OX^V%-F;v<";

// Stage 10 text B.
constexpr std::string_view kStage10B = "g6vy`$@qQt]+rfv|mQ!k8:8o34e=*_lu2aRTv";

// Stage 10 text C.
constexpr std::string_view kStage10C =
    "dZ/X$jag|(~Q76X5;YP!Y$ |rE$l5-6`G:eE\\lA{[rvfkcFQ)Q~=k!p^"
    "/'Zf~,Z-2O8{B+45l@T0A~+s&N^^tKYtCdG-GwoQTy@Zo{qFv\"S.@Dk%"
    "&+9G+{DnuH\"[fu'4VM=ckMn]-|GS!4x%?\\Ydf5TBI ]J2:|d|";

// ---------------------------------------------------------------------------
// Column-block members 13 to 22.

// Stage 13.
constexpr std::string_view kStage13 =
    "C~)OeyoSi#Zq6spy5_r3)@Uz(.>W!H4x'bG-3xo/?VX!C:kYNHfmD$zScNV:`T"
    "RIxUPDx~(y=Ctv|}Fqn}K62hYTp1g3Eql&1?a02'p.#3[T,rSu(4K:kaf5:?^K-";

// Stage 14.
constexpr std::string_view kStage14 =
    ")^MfMUz->'d_RI'|f/PD/<m*ttx02DKLoBnz8<U|Z&gw{J#H.~a+cJ~?f{"
    "ZH^gd{`-(a^F*Q<im^9*h>32|;k$:@hT_h;$y0KY,k..r`kYE,-1F}D@ZZ ";

// Stage 15.
constexpr std::string_view kStage15 =
    "/]r]62(C3*LmO <!7^mU5vdYc;4EBa% 9B6h_~[,VtumT997.v;G!PDKH"
    "J?wZxuNH%]}$l,KZPFfu4++wENAE>Yj_w5}14):E74GIssqU`m%k.Z'aL-";

// Stage 16.
constexpr std::string_view kStage16 =
    "s;8s?/3z).U[lvR%h.Lg;rZ*Q#MZQ^]Sa#]UdbAxRe&d-)P&/L5&@xIW+wD(Xj"
    "( 1Z4;HS.$zu}L2}MV]X~F zxUV<,SGD6#`Q<$EzuD?'6{lKoN~X=>itAGO^9eR";

// Stage 17.
constexpr std::string_view kStage17 =
    "X:<,(j?2[o_I+LG(9^+y@nrX?H)2bz5(+$%DiE()nT4ZD8gsmD0B_~nD.E(V"
    "U{9sx2IV.z0[x]U4m)1D!kPKY6X!-_ah=5D-Xle_bbvV)M~sljcV<Dn`}Z`L-";

// Stage 18, with one tab.
constexpr std::string_view kStage18 =
    ">wa!nE*HQshXG#],jNGjgIi).0BHrvLZtck2o\t.ujDBP|(~bmyi_|FrPpsk"
    "fR/KEa+~RRA2T9#Nz*rRoe~#Q4PwK%$W?2EQ7s)n]]iW*PSGKm)w_XP~!3A^2";

// Stage 19.
constexpr std::string_view kStage19 =
    "$V&9w!6 FwPFDWr/;}&{mE`7{U[^$5&/=d3@tKs&'4QGU76PMqc{<L8<RAp6P@"
    "]wHaUov)4.7i(aE|t]*3SV0lW7z'.t(V_AmC89XOX[:y1CmFj)u[PCg(|8f=r ";

// Stage 20.
constexpr std::string_view kStage20 =
    "+UJ/`]A8zzY4bN*2lMC.sBvfI{754Q^bfCY.</yr#$?=/&L?MG^XZt<H5oS"
    "fMRnI18--]O7eV/_H#(7)ng&[i(varI%*|gmK( @tuVZn$AX<Md~0rh`d{m<";

// Stage 21.
constexpr std::string_view kStage21 =
    "o4oFH9Moo~cC~%?6=|!?x>m67cPKDM66OD!{AP_#}sM4ftd.M?Xuxza58=XtK"
    "d {xnBI#u9_uu70>qYuSzVbCB7LimY`rVzU!;iPq^[AlF!4MbrX0t2'QS:D@Fe";

// Stage 22.
constexpr std::string_view kStage22 =
    "T3s]QtX'ebl1{YT9nL>P@x&e&*,aSjMix%HiF5Eo:c[+?%z{.6238BeAyj=EHT"
    "2oagwfF];7t;nuX{{Aw/)g}~vva10thhJ`<Ur-.E^RVmjjN (aL!BGfxXJ{[M[}";

// Every text by stage (1 .. 22) and slot (A, B, C); kNone where a stage
// has no such slot.
constexpr std::size_t kSlots = 3;
// A default-constructed view of size 0, used as the mark of an absent slot. Size 0 is also what
// table_length returns for such a slot, and that is how the two sides agree.
constexpr std::string_view kNone;
using Slots = std::array<std::string_view, kSlots>;
// Indexed directly by stage number, so row 0 is a filler and the size is 23 for stages up to 22.
// Rows must stay in stage order. Members 13, 16 and 22 share the length 125, so exchanging two of
// their texts would still pass the three compile-time checks below; the fingerprints pinned in
// column_block_stages_test.cc tell them apart. The column coder takes remainders by the size of
// its member's slot A, so rows 13 to 22 must not become empty.
constexpr std::array<Slots, 23> kTexts = {{
    {kNone, kNone, kNone},
    {kStage1, kNone, kNone},
    {kStage2, kNone, kNone},
    {kStage3, kNone, kNone},
    {kStage4, kNone, kNone},
    {kStage5, kNone, kNone},
    {kStage6, kNone, kNone},
    {kStage7, kNone, kNone},
    {kStage8, kNone, kNone},
    {kStage9A, kStage9B, kStage9C},
    {kStage10A, kStage10B, kStage10C},
    {kNone, kNone, kNone},  // the fattening stage has no text
    {kNone, kNone, kNone},  // nor has the disorder stage
    {kStage13, kNone, kNone},
    {kStage14, kNone, kNone},
    {kStage15, kNone, kNone},
    {kStage16, kNone, kNone},
    {kStage17, kNone, kNone},
    {kStage18, kNone, kNone},
    {kStage19, kNone, kNone},
    {kStage20, kNone, kNone},
    {kStage21, kNone, kNone},
    {kStage22, kNone, kNone},
}};

// The length each table gives the text of a stage and slot (0: none).
constexpr std::size_t table_length(std::size_t stage, std::size_t slot) {
  // The substitution rows are indexed by the stage number itself, so stage 0 is looked up here as
  // well; its three lengths have to be 0 to agree with the filler row of kTexts.
  if (stage < stage_table::kSubstitutionRows.size()) {
    return stage_table::kSubstitutionRows[stage].texts[slot].length;
  }
  // The column rows carry their stage as a field and are searched for it. The search runs in the
  // compiler, through the static_assert below, so it costs nothing at run time.
  for (const stage_table::ColumnRow& row : stage_table::kColumnRows) {
    // A column member has slot A alone: for stage 13, slot 0 gives the row's text_length, while
    // slots 1 and 2 go on to the 0 at the end.
    if (static_cast<std::size_t>(row.stage) == stage && slot == 0) {
      return row.text_length;
    }
  }
  return 0;
}

// Compares all 23 * 3 = 69 entries, the empty ones included. That makes the check work both ways:
// a text shorter or longer than its table says fails, and so does a table that gives a length to a
// slot without a text.
constexpr bool lengths_as_in_the_tables() {
  for (std::size_t stage = 0; stage < kTexts.size(); ++stage) {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
      // The views are built from string literals without a count, so their size runs to the first
      // zero character, and an embedded zero would show up here as a short text. Blanks count too:
      // the texts of stages 14 and 19 end in one, and losing it would stop the build.
      if (kTexts[stage][slot].size() != table_length(stage, slot)) return false;
    }
  }
  return true;
}
static_assert(lengths_as_in_the_tables(),
              "every built-in text has its table's length");

// Printable ASCII; text B of stage 9 and the text of stage 18 hold one tab
// among their printable characters.
constexpr bool printable_with_its_tabs() {
  for (std::size_t stage = 0; stage < kTexts.size(); ++stage) {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
      const bool has_tab =
          (stage == 9 && slot == 1) || (stage == 18 && slot == 0);
      int tabs = 0;
      for (const char c : kTexts[stage][slot]) {
        // The tab has to be tested first: its code, 9, is below 32 and would be rejected by the
        // range test. A byte above 127 fails that test whether char is signed (negative, so below
        // 32) or unsigned (above 126).
        if (c == '\t') {
          ++tabs;
        } else if (c < 32 || c > 126) {
          return false;
        }
      }
      // The count has to match exactly, so a tab lost from one of the two texts, for instance
      // turned into blanks by an editor, fails just as a stray tab elsewhere does. An empty slot
      // counts 0 tabs and passes.
      if (tabs != (has_tab ? 1 : 0)) return false;
    }
  }
  return true;
}
static_assert(printable_with_its_tabs(),
              "printable ASCII, one tab in 9 B and in 18, none elsewhere");

constexpr bool all_different() {
  // The 69 entries are numbered as stage * 3 + slot: a = 28 is stage 28 / 3 = 9, slot 28 % 3 = 1,
  // that is text B of stage 9. Starting b at a + 1 takes each pair once and keeps an entry from
  // being compared with itself.
  for (std::size_t a = 0; a < kTexts.size() * kSlots; ++a) {
    for (std::size_t b = a + 1; b < kTexts.size() * kSlots; ++b) {
      const std::string_view& x = kTexts[a / kSlots][a % kSlots];
      const std::string_view& y = kTexts[b / kSlots][b % kSlots];
      // Empty entries equal one another and must not count as duplicates. Testing x is enough,
      // since an empty y cannot equal a non-empty x.
      if (!x.empty() && x == y) return false;
    }
  }
  return true;
}
// Twenty-four is the number of filled entries in kTexts: 8 for stages 1 to 8, 6 for stages 9 and
// 10, 10 for the column members. The function compares the texts; builtin_texts_test.cc counts
// them.
static_assert(all_different(), "twenty-four different texts");

}  // namespace

// The view points into string literals, which live as long as the program, so a caller may keep it
// without copying the characters.
BuiltinKeyText builtin_key_text(int stage, int slot) {
  // The range is tested before indexing because the subscript of std::array is not checked. Stage
  // 0 passes and finds the filler row; stage 23 does not, and the last round of the loop in
  // builtin_texts_test.cc asks for it.
  if (stage < 0 || static_cast<std::size_t>(stage) >= kTexts.size() ||
      slot < 0 || static_cast<std::size_t>(slot) >= kSlots) {
    // The same empty view as for a slot the stage lacks, so one test with empty() covers both
    // cases for a caller.
    return {};
  }
  return kTexts[static_cast<std::size_t>(stage)]
               [static_cast<std::size_t>(slot)];
}

}  // namespace tarvosen

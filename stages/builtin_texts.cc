// The fourteen built-in key texts. These bytes are part of the encoded-file
// format: changing any character makes earlier files undecodable.
#include "stages/builtin_texts.h"

namespace {

// Stage 1, 131 characters.
constexpr std::string_view kStage1 =
    "A !Kt0DJzEq5P B5B@eaU* bdQ8$6ynxm6](:KRU|ikdq2U\"W;[:#-aa"
    "eTnM,{-CN~Ypw:n(Xe!`m?\"J~{:>}s2oo%uiL_*t#4HWC[cz`xwR^s'."
    "%qjeR#ZY(YG{t(F}Ah^";

// Stage 2, 163 characters.
constexpr std::string_view kStage2 =
    "EQd3'1_Yb&&[E\"0SgSR1);V7~8@Al2AMZkODl'@0s7;N061*a({Y%P=j"
    "7,521M[&Z>#|<?7#u|O1,#rR%,7Ywivc}VqgP,8!z\\vE5zV/i\\$\"QxC~"
    "MpLJf#Vuu(bks\"W4>d2v&'>CP#\\(<5[rc9VG4GAOYt]e)(!dZB9";

// Stage 3, 217 characters.
constexpr std::string_view kStage3 =
    "enlM+WU;7%V?xjYHFq*'zzP)#\\JtvyUkR0,wy9+\\:\"<ADko`2M*^#+8l"
    "WM|EOB,2'O>Ng=+ZS.#8EyG4; ]kn,an9HeRS</rgsNpd@UL6yFR`d9A"
    "zUx2PF3afly@06N|^ywS:Ds%MZtk#e!d:>4@dDDDD]Xo oDzm\"l1+F6K"
    "z#/<]UZX3|hdAd]=?ioZl|QT!*K27f)9AisD\"<aG7\\miYAn1X";

// Stage 4, 183 characters.
constexpr std::string_view kStage4 =
    "Dx\\`OC!ht/f~h\\Iw\"i(vr;3|L_ah\"91zZ|<w[j!HZ81{|@@nYMY<Q!-K"
    "'l[X'ols/<@DX.]~8+Zx!Mc~#uwG],2h]Si/]u1c1*!mrH>DO8,%pjk1"
    "J_ltb@E]77!]1UXPphkM!zo@PxYeK>3l[d7W=cA_?K@_6-t-[TxxmpY."
    "6dvf|wl&*jd_L1z";

// Stage 5, 271 characters.
constexpr std::string_view kStage5 =
    "-:]N#]o2=zqRu0\\62=&ewb{,,xn\"N'xg1#5/k;&/Cc&WN3;iH Ox^1(\""
    "ezk\\r4uB_ v\"P7tk\\O_2}%OgQ+bpA{gOXXRw\\::$9X,_dX#X|`|3&(;!"
    "42&'{ oFyv\":/^%HNTTDFsR3>!\\<^r@udW=(N(bZ}_Bl{~XMUKiSlN,%"
    "(3)An-j09~-{FA4Ze4Rpp\"s`GJMKR/!XcIxe,dLm\\*-&@&~5wcV:{jK^"
    "{PJ.=is$5S`/ATSK^z,G/a!e r^(d00oi%;k65&c[3ypKom";

// Stage 6, 262 characters.
constexpr std::string_view kStage6 =
    " bEo%-lee: m5dU_i);s?_j>RPQM:joOf'zttp&7Bs.9@uA$J4{zX9bw"
    "eH@rPx)YJpj?a#C1#X}46V}nC T=Dx?q&S=mie:;8fgm9ikVX+{l?681"
    "D'>oE{MGLyC+$>!\\eJ-84AL4CetG8azfi*yK,fmSLIXQA6J}m87b+Lq6"
    "\"nU;;~3i*0k /%?h\"Q<oJ3MBp@brA~J=_6>`mM#~RP/Sr&$|<c`u.&G,"
    "bb%s61k^lq}~~k|\\Gg`zQ|6e,}QM\"9jHC}9\\4J";

// Stage 7, 247 characters.
constexpr std::string_view kStage7 =
    "p3;%<Wyu<Mgak7IO9'RG8]_;}nWh438YO0L<Is_velpZUYXRnQ+a\"3]z"
    "s@B</eIb|I ^P?&H/U:c_w$-J;];\\'2F4Yv^8.t{J@) yJ#2G*2zWEpp"
    "-}VLHDa)-h8^0\\@ Nn9|{[75c:%#60`OohY7J);dgTG~5Icm[9C&[OJo"
    "1_rVGK>zeFoXV1'-L-+|UYWNUbiNMY$VE%ykL@TZ6!n!%r\"gf;DwfLWK"
    "EX;3XRVKt-rl@'c|dFT#!-%";

// Stage 8, 111 characters.
constexpr std::string_view kStage8 =
    "v99R[)0>N\"!}+yp;Z>s{Le$H&~uA](.(UonO$h)&PhOKd%AXMcmYC|D~"
    "sf?v _6ciDBSS3K4xx/eB'_[qz.m(xUgv{'WfqGXv)k1Ru^|30\\#7zS";

// Stage 9 text A, 149 characters.
constexpr std::string_view kStage9A =
    "NYFGpZImjqo{kF-\"8V6CQ/_!P1,#>5 _#0=kX(X]:\\OLO@{@,i?2*++ "
    "p)[\"[\"Vn<!=~/9FA+dMP5WBV]fkYg8]&q@a{Y/=z!)w<([RN5IFX_{s/"
    "zuOV\\u+TUTML5ilipP,I?P/JMmrf\";lG2*AiX";

// Stage 9 text B, 385 characters.
constexpr std::string_view kStage9B =
    "B)$OcInz%)7R`mVC-4jWn~Qzs&kQAC0PRq'R,muQc$:E8/en;7&,{\\xJ"
    "zK\\s|k>)521-;J(3C\"g(=K1)_XsUo(crR~F&e$D)*k}j&\t,XO,_g+3gX"
    "kxeEH`q.Fj`{E[$jEk*pLUO_2,*_(ysHn|C~|!-I,9u-13B~=+,\\##1|"
    "HEw$3N[\"htHR!hl>~j\\BPX1ji6jC8pZ8w'IoOd=&QNU0AdG!*2P}<teb"
    "A=j4-Cil,kQ(Dk!vP9V!'rDmL #LC4_YY;u~{,4;HuD\\Ou5)=A1 T?RZ"
    "_L ,.oHnjLyg-wybrS4/nC+kr]7|BT$c8A{4;;k.x.[9WV^Q>>5HUr4>"
    "5[J]TppgF>bfS0.dt,j:9,Lf?]T~>}aS~?lr:xEp+Dyo&9B(.";

// Stage 9 text C, 232 characters.
constexpr std::string_view kStage9C =
    "CJPozNLDQ?cd6fh^)&~TXCBKHIFOv339?;'&=Ri@Ij${}Nj}6mN[k;T\""
    "|?0|`M)AK7g6;rAgTiP}] #J;Np7.u%7G=F 7UsOm]k$1&s[4Al RcFg"
    "2BGa u.kX(HtY`/lCjaCh%{RukmZGGR:ngi>NJh6P$g:?LXx+p1*9*vc"
    "uzoI^Lh4I\\l`1rHczm3qIt>;3o7M]{d5en35%Q::w-eQ5:qmzlvQ[BPz"
    "\\f?_4_GU";

// Stage 10 text A, 55 characters.
constexpr std::string_view kStage10A =
    "j9qz|g!`T0~\\5w3.J,><$[y_WPu5lm\\\"d~bgDQc`>U<09OX^V%-F;v<";

// Stage 10 text B, 37 characters.
constexpr std::string_view kStage10B =
    "g6vy`$@qQt]+rfv|mQ!k8:8o34e=*_lu2aRTv";

// Stage 10 text C, 161 characters.
constexpr std::string_view kStage10C =
    "dZ/X$jag|(~Q76X5;YP!Y$ |rE$l5-6`G:eE\\lA{[rvfkcFQ)Q~=k!p^"
    "/'Zf~,Z-2O8{B+45l@T0A~+s&N^^tKYtCdG-GwoQTy@Zo{qFv\"S.@Dk%"
    "&+9G+{DnuH\"[fu'4VM=ckMn]-|GS!4x%?\\Ydf5TBI ]J2:|d|";

}  // namespace

BuiltinKeyText builtin_key_text(int stage, int slot) {
  if (slot == 0) {
    switch (stage) {
      case 1: return kStage1;
      case 2: return kStage2;
      case 3: return kStage3;
      case 4: return kStage4;
      case 5: return kStage5;
      case 6: return kStage6;
      case 7: return kStage7;
      case 8: return kStage8;
      case 9: return kStage9A;
      case 10: return kStage10A;
      default: return {};
    }
  }
  if (slot == 1) {
    if (stage == 9) return kStage9B;
    if (stage == 10) return kStage10B;
  }
  if (slot == 2) {
    if (stage == 9) return kStage9C;
    if (stage == 10) return kStage10C;
  }
  return {};
}

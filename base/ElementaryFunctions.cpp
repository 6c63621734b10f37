#include "ElementaryFunctions.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace TOVbase {

namespace {

struct DoublePair {
    double high, low;
};

// ---- constants, printed by scripts/elementary-tables
constexpr uint64_t twoOverPiBits[] = {
    0xa2f9836e4e441529u, 0xfc2757d1f534ddc0u, 0xdb6295993c439041u, 0xfe5163abdebbc561u, 0xb7246e3a424dd2e0u,
    0x06492eea09d1921cu, 0xfe1deb1cb129a73eu, 0xe88235f52ebb4484u, 0xe99c7026b45f7e41u, 0x3991d639835339f4u,
    0x9c845f8bbdf9283bu, 0x1ff897ffde05980fu, 0xef2f118b5a0a6d1fu, 0x6d367ecf27cb09b7u, 0x4f463f669e5fea2du,
    0x7527bac7ebe5f17bu, 0x3d0739f78a5292eau, 0x6bfb5fb11f8d5d08u, 0x56033046fc7b6babu, 0xf0cfbc209af4361du,
    0xa9e391615ee61b08u, 0x6599855f14a06840u, 0x8dffd8804d732731u, 0x06061556ca73a8c9u,
};
constexpr double halfPiPart1 = 0x1.921fb54400000p+0;
constexpr double halfPiPart2 = 0x1.0b4611a600000p-34;
constexpr double halfPiPart3 = 0x1.3198a2e037073p-69;
constexpr double halfPiHigh = 0x1.921fb54442d18p+0, halfPiLow = 0x1.1a62633145c07p-54;
constexpr double piHigh = 0x1.921fb54442d18p+1, piLow = 0x1.1a62633145c07p-53;
constexpr double quarterPi = 0x1.921fb54442d18p-1;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
// sine: (-1)^k / (2k+1)!, k = 1 to 8; cosine: (-1)^k / (2k)!, k = 2 to 9.
constexpr double sinCoefficients[] = {-0x1.5555555555555p-3,  0x1.1111111111111p-7,   -0x1.a01a01a01a01ap-13,
                                      0x1.71de3a556c734p-19,  -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33,
                                      -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49};
constexpr double sinThirdHigh = -0x1.5555555555555p-3, sinThirdLow = -0x1.5555555555555p-57;
constexpr double cosCoefficients[] = {0x1.5555555555555p-5,   -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16,
                                      -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29,  -0x1.93974a8c07c9dp-37,
                                      0x1.ae7f3e733b81fp-45,  -0x1.6827863b97d97p-53};
constexpr DoublePair atanEighths[] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};
constexpr double atanCoefficients[] = {-0x1.5555555555555p-2, 0x1.999999999999ap-3,  -0x1.2492492492492p-3,
                                       0x1.c71c71c71c71cp-4,  -0x1.745d1745d1746p-4, 0x1.3b13b13b13b14p-4,
                                       -0x1.1111111111111p-4};
constexpr double ln2By64High = 0x1.62e42fefa0000p-7, ln2By64Low = 0x1.cf79abc9e3b3ap-46;
constexpr double sixtyFourByLn2 = 0x1.71547652b82fep+6;
constexpr double ln2High = 0x1.62e42fefa3800p-1, ln2Low = 0x1.ef35793c76730p-45;
constexpr DoublePair twoToEighths64[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};
constexpr double expCoefficients[] = {0x1.0000000000000p-1, 0x1.5555555555555p-3, 0x1.5555555555555p-5,
                                      0x1.1111111111111p-7, 0x1.6c16c16c16c17p-10};
constexpr DoublePair logOf128ths[] = {
    {-0x1.269621134db92p-2, -0x1.e0efadd9db02bp-56},
    {-0x1.1bf99635a6b95p-2, 0x1.12aeb84249223p-57},
    {-0x1.1178e8227e47cp-2, 0x1.0e63a5f01c691p-57},
    {-0x1.07138604d5862p-2, -0x1.cdb16ed4e9138p-56},
    {-0x1.f991c6cb3b379p-3, -0x1.f665066f980a2p-57},
    {-0x1.e530effe71012p-3, -0x1.2276041f43042p-59},
    {-0x1.d1037f2655e7bp-3, -0x1.60629242471a2p-57},
    {-0x1.bd087383bd8adp-3, -0x1.dd355f6a516d7p-60},
    {-0x1.a93ed3c8ad9e3p-3, -0x1.bcafa9de97203p-57},
    {-0x1.95a5adcf7017fp-3, -0x1.142c507fb7a3dp-58},
    {-0x1.823c16551a3c2p-3, 0x1.1232ce70be781p-57},
    {-0x1.6f0128b756abcp-3, 0x1.8de59c21e166cp-57},
    {-0x1.5bf406b543db2p-3, 0x1.1f5b44c0df7e7p-61},
    {-0x1.4913d8333b561p-3, 0x1.0d5604930f135p-58},
    {-0x1.365fcb0159016p-3, -0x1.7d411a5b944adp-58},
    {-0x1.23d712a49c202p-3, 0x1.6e38161051d69p-57},
    {-0x1.1178e8227e47cp-3, 0x1.0e63a5f01c691p-58},
    {-0x1.fe89139dbd566p-4, 0x1.ac9f4215f9393p-58},
    {-0x1.da727638446a2p-4, -0x1.401fa71733019p-58},
    {-0x1.b6ac88dad5b1cp-4, 0x1.0057eed1ca59fp-59},
    {-0x1.9335e5d594989p-4, 0x1.478a85704ccb7p-58},
    {-0x1.700d30aeac0e1p-4, 0x1.72566212cdd05p-61},
    {-0x1.4d3115d207eacp-4, -0x1.769f42c7842ccp-58},
    {-0x1.2aa04a44717a5p-4, 0x1.d15d38d2fa3f7p-58},
    {-0x1.08598b59e3a07p-4, 0x1.dd7009902bf32p-58},
    {-0x1.ccb73cdddb2ccp-5, 0x1.e48fb0500efd4p-59},
    {-0x1.894aa149fb343p-5, -0x1.a8be97660a23dp-60},
    {-0x1.466aed42de3eap-5, 0x1.cdd6f7f4a137ep-59},
    {-0x1.0415d89e74444p-5, -0x1.c05cf1d753622p-59},
    {-0x1.8492528c8cabfp-6, 0x1.d192d0619fa67p-60},
    {-0x1.0205658935847p-6, -0x1.27c8e8416e71fp-60},
    {-0x1.010157588de71p-7, -0x1.46662d417ced0p-62},
    {0x0.0p+0, 0x0.0p+0},
    {0x1.fe02a6b106789p-8, -0x1.e44b7e3711ebfp-67},
    {0x1.fc0a8b0fc03e4p-7, -0x1.83092c59642a1p-62},
    {0x1.7b91b07d5b11bp-6, -0x1.5b602ace3a510p-60},
    {0x1.f829b0e783300p-6, 0x1.33e3f04f1ef23p-60},
    {0x1.39e87b9febd60p-5, -0x1.5bfa937f551bbp-59},
    {0x1.77458f632dcfcp-5, 0x1.18d3ca87b9296p-59},
    {0x1.b42dd711971bfp-5, -0x1.eb9759c130499p-60},
    {0x1.f0a30c01162a6p-5, 0x1.85f325c5bbacdp-59},
    {0x1.16536eea37ae1p-4, -0x1.79da3e8c22cdap-60},
    {0x1.341d7961bd1d1p-4, -0x1.b599f227becbbp-58},
    {0x1.51b073f06183fp-4, 0x1.a49e39a1a8be4p-58},
    {0x1.6f0d28ae56b4cp-4, -0x1.906d99184b992p-58},
    {0x1.8c345d6319b21p-4, -0x1.4a697ab3424a9p-61},
    {0x1.a926d3a4ad563p-4, 0x1.942f48aa70ea9p-58},
    {0x1.c5e548f5bc743p-4, 0x1.5d617ef8161b1p-60},
    {0x1.e27076e2af2e6p-4, -0x1.61578001e0162p-60},
    {0x1.fec9131dbeabbp-4, -0x1.5746b9981b36cp-58},
    {0x1.0d77e7cd08e59p-3, 0x1.9a5dc5e9030acp-57},
    {0x1.1b72ad52f67a0p-3, 0x1.483023472cd74p-58},
    {0x1.29552f81ff523p-3, 0x1.301771c407dbfp-57},
    {0x1.371fc201e8f74p-3, 0x1.de6cb62af18a0p-58},
    {0x1.44d2b6ccb7d1ep-3, 0x1.9f4f6543e1f88p-57},
    {0x1.526e5e3a1b438p-3, -0x1.746ff8a470d3ap-57},
    {0x1.5ff3070a793d4p-3, -0x1.bc60efafc6f6ep-58},
    {0x1.6d60fe719d21dp-3, -0x1.caae268ecd179p-57},
    {0x1.7ab890210d909p-3, 0x1.be36b2d6a0608p-59},
    {0x1.87fa06520c911p-3, -0x1.bf7fdbfa08d9ap-57},
    {0x1.9525a9cf456b4p-3, 0x1.d904c1d4e2e26p-57},
    {0x1.a23bc1fe2b563p-3, 0x1.93711b07a998cp-59},
    {0x1.af3c94e80bff3p-3, -0x1.398cff3641985p-58},
    {0x1.bc286742d8cd6p-3, 0x1.4fce744870f55p-58},
    {0x1.c8ff7c79a9a22p-3, -0x1.4f689f8434012p-57},
    {0x1.d5c216b4fbb91p-3, 0x1.6e443597e4d40p-57},
    {0x1.e27076e2af2e6p-3, -0x1.61578001e0162p-59},
    {0x1.ef0adcbdc5936p-3, 0x1.48637950dc20dp-57},
    {0x1.fb9186d5e3e2bp-3, -0x1.caaae64f21acbp-57},
    {0x1.0402594b4d041p-2, -0x1.28ec217a5022dp-57},
    {0x1.0a324e27390e3p-2, 0x1.7dcfde8061c03p-56},
    {0x1.1058bf9ae4ad5p-2, 0x1.89fa0ab4cb31dp-58},
    {0x1.1675cababa60ep-2, 0x1.ce63eab883717p-61},
    {0x1.1c898c16999fbp-2, -0x1.0e5c62aff1c44p-60},
    {0x1.22941fbcf7966p-2, -0x1.76f5eb09628afp-56},
    {0x1.2895a13de86a3p-2, 0x1.7ad24c13f040ep-56},
    {0x1.2e8e2bae11d31p-2, -0x1.8f4cdb95ebdf9p-56},
    {0x1.347dd9a987d55p-2, -0x1.4dd4c580919f8p-57},
    {0x1.3a64c556945eap-2, -0x1.c68651945f97cp-57},
    {0x1.404308686a7e4p-2, -0x1.0bcfb6082ce6dp-56},
    {0x1.4618bc21c5ec2p-2, 0x1.f42decdeccf1dp-56},
    {0x1.4be5f957778a1p-2, -0x1.259b35b04813dp-57},
    {0x1.51aad872df82dp-2, 0x1.3927ac19f55e3p-59},
    {0x1.5767717455a6cp-2, 0x1.526adb283660cp-56},
    {0x1.5d1bdbf5809cap-2, 0x1.4236383dc7fe1p-56},
    {0x1.62c82f2b9c795p-2, 0x1.7b7af915300e5p-57},
    {0x1.686c81e9b14afp-2, -0x1.ddea0f7f58e3dp-57},
    {0x1.6e08eaa2ba1e4p-2, -0x1.cfb1b39ca3a0fp-56},
    {0x1.739d7f6bbd007p-2, -0x1.8c76ceb014b04p-56},
    {0x1.792a55fdd47a2p-2, 0x1.f057691fe9ed7p-56},
    {0x1.7eaf83b82afc3p-2, 0x1.92ce979ed2950p-56},
    {0x1.842d1da1e8b17p-2, 0x1.24ec519784676p-56},
    {0x1.89a3386c1425bp-2, -0x1.29639dfbbf0fbp-56},
    {0x1.8f11e873662c7p-2, 0x1.f85da755a61a3p-56},
    {0x1.947941c2116fbp-2, -0x1.16cc8bae0bbe4p-56},
    {0x1.99d958117e08bp-2, -0x1.a2b6889dc3e72p-57},
    {0x1.9f323ecbf984cp-2, -0x1.a92e513217f5cp-59},
};
constexpr double logCoefficients[] = {-0x1.0000000000000p-1, 0x1.5555555555555p-2,  -0x1.0000000000000p-2,
                                      0x1.999999999999ap-3,  -0x1.5555555555555p-3, 0x1.2492492492492p-3,
                                      -0x1.0000000000000p-3, 0x1.c71c71c71c71cp-4};

constexpr double infinity = std::numeric_limits<double>::infinity();

// ---- exact building blocks. With contraction off, each of these is exact
// in round-to-nearest double arithmetic.

// s + e == a + b exactly.
inline void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The same when |a| >= |b| (or a is 0).
inline void fastTwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// hi + lo == a, each with at most 26 significant bits; |a| below 2^995.
inline void split(double a, double& hi, double& lo) {
    double t = 134217729.0 * a;  // 2^27 + 1
    hi = t - (t - a);
    lo = a - hi;
}

// p + e == a * b exactly, unless the product leaves the normal range.
inline void twoProduct(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 2^k for k from -1022 to 1023.
inline double powerOfTwo(int k) { return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52); }

inline double absolute(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t(1) << 63)); }
inline bool negative(double x) { return (std::bit_cast<uint64_t>(x) >> 63) != 0; }
inline bool isNaN(double x) { return x != x; }

// The nearest integer of |v| < 2^51, as a double, ties to even.
inline double nearestInteger(double v) {
    constexpr double shifter = 0x1.8p52;
    return (v + shifter) - shifter;
}

// ---- sine and cosine

using u128 = unsigned __int128;

inline int leadingZeros128(u128 v) {
    uint64_t high = static_cast<uint64_t>(v >> 64);
    if (high) return std::countl_zero(high);
    return 64 + std::countl_zero(static_cast<uint64_t>(v));
}

// x - n pi/2 for a finite x above pi/4, from the bits of 2/pi: x = m 2^e
// with an integer m, and only the bits of 2/pi that reach the last two bits
// of the integer part and the first 190 bits of the fraction of x 2/pi take
// part. Returns n mod 4 and the remainder as high + low, within 2^-100 of
// its size for every double.
int reduceExactly(double x, double& high, double& low) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int e = static_cast<int>(bits >> 52) - 1075;
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    // Bits above 2^-(e-1) of 2/pi give multiples of 4 quarter turns.
    const int first = e >= 2 ? e - 1 : 1;
    const int fractionBits = first + 191 - e;
    const int word = (first - 1) >> 6, shift = (first - 1) & 63;
    uint64_t window[3];
    for (int k = 0; k < 3; ++k)
        window[k] = shift ? (twoOverPiBits[word + k] << shift) | (twoOverPiBits[word + k + 1] >> (64 - shift))
                          : twoOverPiBits[word + k];
    // m times the window: 256 bits, most significant half first.
    u128 part = static_cast<u128>(m) * window[2];
    const uint64_t p3 = static_cast<uint64_t>(part);
    part = static_cast<u128>(m) * window[1] + (part >> 64);
    const uint64_t p2 = static_cast<uint64_t>(part);
    part = static_cast<u128>(m) * window[0] + (part >> 64);
    const u128 upper = part;  // bits 128 to 255
    const u128 lower = (static_cast<u128>(p2) << 64) | p3;
    int n = static_cast<int>((upper >> (fractionBits - 128)) & 3);
    // The fraction, moved to the top of 256 bits.
    const int s = 256 - fractionBits;
    u128 fracHigh = (upper << s) | (lower >> (128 - s));
    u128 fracLow = lower << s;
    bool below = false;
    if (fracHigh >> 127) {
        // At least half a quarter turn: count the next one and take the
        // remainder from it, negated.
        ++n;
        below = true;
        fracHigh = ~fracHigh;
        fracLow = ~fracLow + 1;
        if (fracLow == 0) ++fracHigh;
    }
    if (fracHigh == 0) {
        // Never reached for a double: no double lies this near a multiple of pi/2.
        high = low = 0.0;
        return n & 3;
    }
    const int zeros = leadingZeros128(fracHigh);
    const u128 top = zeros ? (fracHigh << zeros) | (fracLow >> (128 - zeros)) : fracHigh;
    const double a = static_cast<double>(static_cast<uint64_t>(top >> 75));                              // 53 bits
    const double b = static_cast<double>(static_cast<uint64_t>(top >> 22) & ((uint64_t(1) << 53) - 1));  // the next 53
    // The fraction of a quarter turn is (a + b 2^-53) 2^-(53 + zeros).
    const double fHigh = a * powerOfTwo(-53 - zeros);
    const double fLow = b * powerOfTwo(-106 - zeros);
    double p, pe;
    twoProduct(fHigh, halfPiHigh, p, pe);
    pe += fHigh * halfPiLow + fLow * halfPiHigh;
    fastTwoSum(p, pe, high, low);
    if (below) {
        high = -high;
        low = -low;
    }
    return n & 3;
}

// x - n pi/2 for a finite x above pi/4: the quarter turns n mod 4 and the
// remainder as high + low.
int reduce(double x, double& high, double& low) {
    if (x < 0x1.921fb54442d18p+19) {  // 2^19 pi/2: n below 2^20
        // pi/2 in three parts, the first two short enough that n times them
        // is exact; the first subtraction is exact too. Good to about 2^-97.
        const double n = nearestInteger(x * twoOverPi);
        const double t = x - n * halfPiPart1;
        double r, re;
        twoSum(t, -(n * halfPiPart2), r, re);
        twoSum(r, re - n * halfPiPart3, high, low);
        // Near a multiple of pi/2 the remainder is small, and that error
        // too large beside it.
        if (absolute(high) > 0x1p-28) return static_cast<int>(n) & 3;
    }
    return reduceExactly(x, high, low);
}

// sin(h + l) for |h + l| up to a little above pi/4, l small beside h: the
// Taylor series to x^17, whose first correction, -x^3/6, is summed in double
// double, so that only the last addition rounds noticeably.
double sinKernel(double h, double l) {
    double z, zl;
    twoProduct(h, h, z, zl);
    double c, cl;
    twoProduct(h, z, c, cl);
    cl += h * zl;  // h^3 = c + cl
    double t, tl;
    twoProduct(c, sinThirdHigh, t, tl);
    tl += cl * sinThirdHigh + c * sinThirdLow;  // -h^3/6 = t + tl
    const double* k = sinCoefficients;
    const double rest = c * z * (k[1] + z * (k[2] + z * (k[3] + z * (k[4] + z * (k[5] + z * (k[6] + z * k[7]))))));
    double s, se;
    fastTwoSum(h, t, s, se);
    return s + (se + (tl + (l * (1.0 - 0.5 * z) + rest)));
}

// cos(h + l) likewise: 1 - h^2/2 with its rounding error kept, then the
// series from x^4 to x^18.
double cosKernel(double h, double l) {
    double z, zl;
    twoProduct(h, h, z, zl);
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double* k = cosCoefficients;
    const double rest =
        z * z * (k[0] + z * (k[1] + z * (k[2] + z * (k[3] + z * (k[4] + z * (k[5] + z * (k[6] + z * k[7])))))));
    return w + ((((1.0 - w) - hz) - 0.5 * zl) + (rest - h * l));
}

}  // namespace

double sin(double x) {
    const double a = absolute(x);
    if (!(a < infinity)) return x - x;  // NaN for NaN and the infinities
    if (a < 0x1p-26) return x;          // sin x rounds to x
    if (a <= quarterPi) return sinKernel(x, 0.0);
    double h, l;
    double result;
    switch (reduce(a, h, l)) {
        case 0:
            result = sinKernel(h, l);
            break;
        case 1:
            result = cosKernel(h, l);
            break;
        case 2:
            result = -sinKernel(h, l);
            break;
        default:
            result = -cosKernel(h, l);
            break;
    }
    return negative(x) ? -result : result;
}

double cos(double x) {
    const double a = absolute(x);
    if (!(a < infinity)) return x - x;
    if (a < 0x1p-27) return 1.0;
    if (a <= quarterPi) return cosKernel(a, 0.0);
    double h, l;
    switch (reduce(a, h, l)) {
        case 0:
            return cosKernel(h, l);
        case 1:
            return -sinKernel(h, l);
        case 2:
            return -cosKernel(h, l);
        default:
            return sinKernel(h, l);
    }
}

// ---- the arc tangent

namespace {

// atan(num / den) for 0 < num <= den, both finite, as high + low: the
// quotient in double double, then atan(k/8) for the nearest eighth k/8 and
// atan((t - k/8) / (1 + t k/8)), whose argument is at most 1/16, by its
// series to x^15.
void atanOfQuotient(double num, double den, double& high, double& low) {
    const double t = num / den;
    if (t < 0x1p-30) {
        // atan t = t (1 - t^2/3): t is within its rounding of the result.
        high = t;
        low = 0.0;
        return;
    }
    // Both within 2^31 of each other: one power of two brings them into a
    // range where the splits and the residual stay exact.
    if (den < 0x1p-900) {
        num *= 0x1p1000;
        den *= 0x1p1000;
    } else if (den > 0x1p900) {
        num *= 0x1p-1000;
        den *= 0x1p-1000;
    }
    double p, pe;
    twoProduct(t, den, p, pe);
    const double tl = ((num - p) - pe) / den;  // num/den = t + tl
    const int k = static_cast<int>(nearestInteger(t * 8.0));
    double u = t, ul = tl;
    if (k > 0) {
        const double c = k * 0.125;
        double nh, nl;
        twoSum(t - c, tl, nh, nl);  // t - c is exact
        double q, qe;
        twoProduct(t, c, q, qe);
        double dh, dl;
        fastTwoSum(1.0, q, dh, dl);
        dl += qe + tl * c;  // 1 + t c = dh + dl
        u = nh / dh;
        twoProduct(u, dh, q, qe);
        ul = (((nh - q) - qe) + nl - u * dl) / dh;
    }
    const double z = u * u;
    const double* a = atanCoefficients;
    const double rest = u * z * (a[0] + z * (a[1] + z * (a[2] + z * (a[3] + z * (a[4] + z * (a[5] + z * a[6]))))));
    double s, se;
    twoSum(atanEighths[k].high, u, s, se);
    fastTwoSum(s, se + (atanEighths[k].low + (ul + rest)), high, low);
}

// (ch + cl) - (h + l) as a double double.
inline void subtractFrom(double ch, double cl, double& h, double& l) {
    double s, se;
    twoSum(ch, -h, s, se);
    fastTwoSum(s, se + (cl - l), h, l);
}

}  // namespace

double atan2(double y, double x) {
    if (isNaN(x) || isNaN(y)) return x + y;
    const double ax = absolute(x), ay = absolute(y);
    const bool left = negative(x), down = negative(y);
    double result;
    if (ay == 0.0) {
        if (!left) return y;  // +-0 keeps its sign
        result = piHigh;
    } else if (ax == 0.0) {
        result = halfPiHigh;
    } else if (ax == infinity) {
        if (ay == infinity)
            result = left ? 3.0 * quarterPi : quarterPi;
        else
            result = left ? piHigh : 0.0;
    } else if (ay == infinity) {
        result = halfPiHigh;
    } else {
        double h, l;
        const bool steep = ay > ax;
        atanOfQuotient(steep ? ax : ay, steep ? ay : ax, h, l);
        if (steep) subtractFrom(halfPiHigh, halfPiLow, h, l);
        if (left) subtractFrom(piHigh, piLow, h, l);
        result = h + l;
    }
    return down ? -result : result;
}

// ---- the exponential

double exp(double x) {
    if (isNaN(x)) return x + x;
    if (x > 710.0) return infinity;
    if (x < -746.0) return 0.0;
    if (absolute(x) < 0x1p-54) return 1.0 + x;
    // x = (64 m + j) ln2/64 + r with |r| <= ln2/128; the high part of ln2/64
    // is short enough that k times it is exact, and so is the subtraction.
    const double kf = nearestInteger(x * sixtyFourByLn2);
    const int k = static_cast<int>(kf);
    const int j = k & 63;
    const int m = (k - j) / 64;
    double r, rl;
    twoSum(x - kf * ln2By64High, -(kf * ln2By64Low), r, rl);
    // exp(r) - 1 by its series to r^6, r's own term kept apart.
    const double* c = expCoefficients;
    const double rest = rl + r * r * (c[0] + r * (c[1] + r * (c[2] + r * (c[3] + r * c[4]))));
    const DoublePair& t = twoToEighths64[j];
    // 2^(j/64) exp(r) = t + t (r + rest)
    double s, se;
    twoProduct(t.high, r, s, se);
    double sum, sume;
    fastTwoSum(t.high, s, sum, sume);
    const double y = sum + (sume + (se + (t.low + (t.high * rest + t.low * (r + rest)))));
    if (m > 1023) return y * powerOfTwo(1023) * powerOfTwo(m - 1023);
    if (m < -1022) return y * powerOfTwo(m + 1000) * powerOfTwo(-1000);
    return y * powerOfTwo(m);
}

// ---- the logarithm

double log(double x) {
    if (isNaN(x)) return x + x;
    if (x < 0.0) return (x - x) / (x - x);  // NaN, also for -inf
    if (x == 0.0) return -infinity;
    if (x == infinity) return x;
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>(bits >> 52) - 1023;
    if ((bits >> 52) == 0) {  // subnormal
        bits = std::bit_cast<uint64_t>(x * 0x1p54);
        e = static_cast<int>(bits >> 52) - 1023 - 54;
    }
    // x = 2^e mant with mant in [0.75, 1.5), so that no cancellation between
    // e ln2 and log(mant) happens near 1.
    double mant = std::bit_cast<double>((bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52));
    if (mant >= 1.5) {
        mant *= 0.5;
        ++e;
    }
    // mant = F (1 + u) with F the nearest 128th: |u| <= 1/192.
    const int j = static_cast<int>(nearestInteger(mant * 128.0));
    const double f = j * 0.0078125;
    const double d = mant - f;  // exact
    double u = d, ul = 0.0;
    if (j != 128) {
        u = d / f;
        double p, pe;
        twoProduct(u, f, p, pe);
        ul = ((d - p) - pe) / f;
    }
    // log(1 + u) by its series to u^9, u's own term kept apart.
    const double* c = logCoefficients;
    const double rest =
        u * u * (c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * (c[5] + u * (c[6] + u * c[7])))))));
    const DoublePair& lf = logOf128ths[j - 96];
    double s1, e1, s2, e2;
    twoSum(e * ln2High, lf.high, s1, e1);  // e ln2High is exact
    twoSum(s1, u, s2, e2);
    return s2 + ((e1 + e2) + (e * ln2Low + (lf.low + (ul * (1.0 - u) + rest))));
}

}  // namespace TOVbase

// A token library for tests: exports the vendor's functions with a fixed serial
// 1A2B-000A-0000-FFFF. Built a second time without iKEY_SN3 to act as a broken library.
extern "C" {

__attribute__((visibility("default"))) unsigned short iKEY_SN1() {
    return 0x1A2B;
}
__attribute__((visibility("default"))) unsigned short iKEY_SN2() {
    return 10;
}
#ifndef FAKE_TOKEN_WITHOUT_SN3
__attribute__((visibility("default"))) unsigned short iKEY_SN3() {
    return 0;
}
#endif
__attribute__((visibility("default"))) unsigned short iKEY_SN4() {
    return 0xFFFF;
}
}

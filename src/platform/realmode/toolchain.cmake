# Cross-compiling KALMEX.COM: clang for real-mode DOS (32-bit code with operand-size
# prefixes, run in 16-bit mode on a 386 or later), with no C or C++ library at all.
# Arguments go in registers (-mregparm=3), which makes every call shorter; the routines
# written in assembly that read theirs from the stack are declared regparm(0).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none)
# Without a C library nothing links the way CMake's compiler check expects.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-pic -nostdlib -fno-threadsafe-statics \
-ffunction-sections -fdata-sections -DKALMEX_TEXT_READ_BUFFER=512 -mregparm=3")

# Imported targets for the libraries that scripts/build-deps.sh cross-built:
#   tvx::jpeg   libjpeg-turbo (static, with SIMD)
#   tvx::mpeg2  libmpeg2 (static, with MMX/SSE2)
foreach(prefix IN LISTS TELVIX_DEPS)
  if(EXISTS ${prefix}/include/jpeglib.h AND NOT TARGET tvx::jpeg)
    add_library(tvx::jpeg STATIC IMPORTED GLOBAL)
    set_target_properties(tvx::jpeg PROPERTIES
      IMPORTED_LOCATION ${prefix}/lib/libjpeg.a
      INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
  endif()
  if(EXISTS ${prefix}/include/mpeg2dec/mpeg2.h AND NOT TARGET tvx::mpeg2)
    add_library(tvx::mpeg2 STATIC IMPORTED GLOBAL)
    set_target_properties(tvx::mpeg2 PROPERTIES
      IMPORTED_LOCATION ${prefix}/lib/libmpeg2.a
      INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include/mpeg2dec)
    # Built to keep nothing in xmm6-xmm15: its SSE2 code may be used on 64-bit
    # Windows (see scripts/build-deps.sh).
    if(EXISTS ${prefix}/.fixed-xmm)
      set_property(TARGET tvx::mpeg2 PROPERTY INTERFACE_COMPILE_DEFINITIONS TVX_MPEG2_FIXED_XMM=1)
    endif()
  endif()
endforeach()
if(WIN32 AND NOT (TARGET tvx::jpeg AND TARGET tvx::mpeg2))
  message(WARNING "libjpeg-turbo or libmpeg2 not found in TELVIX_DEPS; run scripts/build-deps.sh")
endif()
